/*
 * Puts a TWinObjTree in a modal dialog. The OK handler throws while no field is focused. Execute
 * copies the tree's Fld and a pointer to its Path only after acceptance.
 */
#include "WinSelFld.h"

#include "app/FuncWin.h"
#include "core/SysUtils.h"

#include <QBoxLayout>

TWinSelFld::TWinSelFld(QWidget* AOwner, QWidget* AParentPosition) : ParentPosition(AParentPosition)
{
    Form = new QDialog(AOwner);
    Form->setModal(true);
    Form->setWindowTitle(QStringLiteral("Выбор поля"));
    Form->resize(300, 300);
    auto* box = new QVBoxLayout(Form);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    WinObjTree = std::make_unique<TWinObjTree>(Form, Form);
    WinObjTree->SetAlign(alClient);
    WinBotBtns = std::make_unique<TWinBotBtns>(Form, Form);
    WinBotBtns->AddOkCancelBtns(
        [this](QObject*) {
            if (!WinObjTree->Fld) throw Exception(QStringLiteral("Нужно выделить поле"));
        },
        {});
}

TWinSelFld::~TWinSelFld()
{
    // The buttons and tree are freed before the dialog that parents their widgets.
    WinBotBtns.reset();
    WinObjTree.reset();
    delete Form.data();
}

void TWinSelFld::Init(TObj* AObj)
{
    WinObjTree->Init(AObj);
}

bool TWinSelFld::Execute()
{
    PlaceFormAtControl(ParentPosition, Form);
    if (Form->exec() != QDialog::Accepted) return false;
    Fld = WinObjTree->Fld;
    Path = &WinObjTree->Path;
    return true;
}
