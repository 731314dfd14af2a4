// The question a card asks when its OK meets another user's committed change
// of the same fields: for each field both changed, differently, the user's
// own value ("Ваше значение") or the other user's ("Значение другого
// пользователя"). The own value is chosen at first; nothing typed is lost
// either way, the choice only says what is saved.
#pragma once

#include "records/Atr.h"

#include <QDialog>
#include <vector>

class QRadioButton;

class TWinMerge : public QDialog {
    Q_OBJECT
public:
    TWinMerge(std::vector<TMergeConflict>& AConflicts, QWidget* AParent);
    // Writes the choices into the conflicts (on "Сохранить").
    void accept() override;

    // The two choices of conflict AIndex (for tests).
    QRadioButton* Mine(int AIndex) const { return FMine.at(AIndex); }
    QRadioButton* Theirs(int AIndex) const { return FTheirs.at(AIndex); }

private:
    std::vector<TMergeConflict>& FConflicts;
    std::vector<QRadioButton*> FMine;
    std::vector<QRadioButton*> FTheirs;
};

// Shows the question modally over AOver; false when the user cancels.
bool AskMergeConflicts(std::vector<TMergeConflict>& AConflicts, QWidget* AOver);

// A value as the card shows it: a reference as the main fields of the
// record it names, other values in their field's text form.
QString MergeValueText(const TFld* AFld, const Variant& AValue);
