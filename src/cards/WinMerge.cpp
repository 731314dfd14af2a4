/*
 * Builds a modal dialog that lets the user choose, for each conflicting field, their own value or
 * the other user's, and writes those choices back into the caller's conflict vector.
 * MergeValueText renders each value. A foreign key is resolved by querying the referenced table
 * for its main, non-virtual fields. Other values use the field type's text form. The dialog holds
 * a reference to the vector plus two button vectors filled in the same order, so button i always
 * belongs to conflict i. AskMergeConflicts builds, places and runs the dialog, and the vector
 * changes only on accept.
 */
#include "WinMerge.h"

#include "app/FuncWin.h"
#include "app/func.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

QString MergeValueText(const TFld* AFld, const Variant& AValue)
{
    // An empty or null value gets the fixed placeholder before any type check, so no query runs
    // for a missing key.
    if (AValue.IsEmptyOrNull()) return QStringLiteral("(пусто)");
    if (AFld->FldType == ftFK && AFld->FKObj) {
        // The referenced record by its main fields, as a reference editor shows it.
        QString cols;
        // Only main, non-virtual fields go into the select list.
        for (TFld* f : *AFld->FKObj->FldList)
            if (f->Main && !f->Virt) AddStr(cols, f->Field);
        TFld* pk = AFld->FKObj->FldList->GetPKFld();
        // Without main columns or a primary key no query can be built, and the raw key text is
        // used.
        if (!cols.isEmpty() && pk) {
            try {
                auto q = NewIBSQL();
                q->SQL = QStringList{QStringLiteral("select"), cols,
                                     QStringLiteral("from ") + AFld->FKObj->Table,
                                     QStringLiteral("where ") + pk->Field + QStringLiteral(" = :ID")};
                q->ParamByName(QStringLiteral("ID")).SetAsInteger(AValue.ToInt());
                TIBSQLCloser closer{*q};
                q->ExecQuery();
                // No row, as for a key whose record is gone, falls through to the raw key text.
                if (!q->Eof()) {
                    QStringList parts;
                    // Columns are joined by single spaces in select order; main fields NAME and
                    // CODE holding "Smith" and "12" give "Smith 12".
                    for (int i = 0; i < q->FieldCount(); ++i) parts << q->Fields(i).AsString();
                    return parts.join(u' ');
                }
            } catch (const Exception&) {
                // the key alone says what it is
            }
        }
        return AValue.AsText();
    }
    try {
        // If the type conversion throws, the value's plain text is shown instead.
        return VarToStrByFldType(AValue, AFld->FldType);
    } catch (const Exception&) {
        return AValue.AsText();
    }
}

// FConflicts is a reference, so the caller's vector must outlive the dialog and keep its size
// while it is open, since buttons are matched to it by position.
TWinMerge::TWinMerge(std::vector<TMergeConflict>& AConflicts, QWidget* AParent)
    : QDialog(AParent), FConflicts(AConflicts)
{
    setWindowTitle(QStringLiteral("Запись изменена другим пользователем"));
    auto* box = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Пока карточка была открыта, другой пользователь сохранил эти поля "
                                            "с другими значениями. Выберите, какое значение сохранить:"),
                             this);
    intro->setWordWrap(true);
    box->addWidget(intro);
    auto* grid = new QGridLayout();
    box->addLayout(grid);
    int row = 0;
    // Each conflict takes three grid rows: the caption spans both columns, then the two radios sit
    // in column 1; two conflicts fill rows 0 to 5.
    for (TMergeConflict& c : FConflicts) {
        auto* caption = new QLabel(QStringLiteral("<b>%1</b>").arg(c.AtrItem->Fld->Capt.toHtmlEscaped()), this);
        grid->addWidget(caption, row++, 0, 1, 2);
        // One group per conflict makes its two radios exclusive without tying them to other
        // conflicts' pairs.
        auto* group = new QButtonGroup(this);
        auto* mine = new QRadioButton(QStringLiteral("Ваше значение: ") + MergeValueText(c.AtrItem->Fld, c.Mine), this);
        auto* theirs = new QRadioButton(
            QStringLiteral("Значение другого пользователя: ") + MergeValueText(c.AtrItem->Fld, c.Theirs), this);
        // Object names join a prefix with the field name, so the buttons differ between conflicts
        // on different fields.
        mine->setObjectName(QStringLiteral("mine_") + c.AtrItem->Fld->Field);
        theirs->setObjectName(QStringLiteral("theirs_") + c.AtrItem->Fld->Field);
        group->addButton(mine);
        group->addButton(theirs);
        (c.TakeTheirs ? theirs : mine)->setChecked(true);
        grid->addWidget(mine, row++, 1);
        grid->addWidget(theirs, row++, 1);
        FMine.push_back(mine);
        FTheirs.push_back(theirs);
    }
    // Column 0 holds only the spanning captions, so this minimum width indents the radios beneath
    // them.
    grid->setColumnMinimumWidth(0, 16);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    // Acceptance goes through the overridden accept, which records the choices; rejecting leaves
    // every TakeTheirs as it was.
    connect(buttons, &QDialogButtonBox::accepted, this, &TWinMerge::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TWinMerge::reject);
    box->addWidget(buttons);
}

void TWinMerge::accept()
{
    // Only TakeTheirs is written: a checked own-value radio stores false.
    for (size_t i = 0; i < FConflicts.size(); ++i) FConflicts[i].TakeTheirs = FTheirs[i]->isChecked();
    QDialog::accept();
}

bool AskMergeConflicts(std::vector<TMergeConflict>& AConflicts, QWidget* AOver)
{
    // The dialog is parented to AOver's top-level window, or to DialogOwner when AOver is null,
    // and it lives on the stack for the modal run.
    TWinMerge dialog(AConflicts, AOver ? AOver->window() : DialogOwner());
    if (AOver) PlaceFormAtControl(AOver, &dialog);
    // True only for Accepted; Cancel or closing the window both give false.
    return dialog.exec() == QDialog::Accepted;
}
