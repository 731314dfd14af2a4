// The field picker: a small modal dialog with the fields of an object as a
// tree (link fields open the fields of the objects they refer to). The
// answer is the chosen field and the path of link fields leading to it.
#pragma once

#include "WinObjTree.h"
#include "tables/WinBotBtns.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class TWinSelFld {
public:
    // The dialog is owned by AOwner and placed over AParentPosition.
    TWinSelFld(QWidget* AOwner, QWidget* AParentPosition);
    ~TWinSelFld();
    TWinSelFld(const TWinSelFld&) = delete;
    TWinSelFld& operator=(const TWinSelFld&) = delete;

    void Init(TObj* AObj);
    // Shows the dialog modally; true when a field was chosen with OK.
    bool Execute();

    TFld* Fld = nullptr;
    // The chosen path: the tree's own list, valid while the picker exists.
    TFldList* Path = nullptr;

    QDialog* GetForm() const { return Form; }
    TWinObjTree* ObjTree() const { return WinObjTree.get(); }

private:
    QPointer<QDialog> Form;
    std::unique_ptr<TWinObjTree> WinObjTree;
    std::unique_ptr<TWinBotBtns> WinBotBtns;
    QPointer<QWidget> ParentPosition;
};
