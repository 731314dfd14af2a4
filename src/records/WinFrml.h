// The formula editor: a modal dialog showing a formula as a tree. Nodes are
// added and removed through the tree's context menu (functions from the
// formula-function table, fields through the field picker, constants through
// a small card); OK checks the tree and numbers it for storage.
#pragma once

#include "meta/Formula.h"
#include "tables/WinBotBtns.h"

#include <QDialog>
#include <QMenu>
#include <QTreeWidget>
#include <QPointer>
#include <memory>


class TWinFormula {
public:
    // The dialog is owned by AOwner, captioned ACaption, placed over AParentPosition.
    TWinFormula(QWidget* AOwner, const QString& ACaption, QWidget* AParentPosition);
    ~TWinFormula();
    TWinFormula(const TWinFormula&) = delete;
    TWinFormula& operator=(const TWinFormula&) = delete;

    // Shows CurrentFormula as a tree and the dialog modally; true after OK,
    // when CurrentFormula is checked and numbered.
    bool Execute();

    std::unique_ptr<TFormula> CurrentFormula;  // the working copy
    TObj* Obj = nullptr;                       // whose fields the formula may use
    // The field whose formula is edited (nil for a new field): a formula that
    // would read it back through other formulas is refused.
    TFld* Fld = nullptr;

    // Fills the tree from CurrentFormula, expanded (Execute does this first).
    void ShowFormula();

    QDialog* GetForm() const { return Form; }
    QTreeWidget* Tree() const { return vt; }
    QMenu* PopupMenu() const { return PM; }
    // Rebuilds the context menu for the focused node (as opening it does).
    void BuildPopupMenu();
    // The menu's actions.
    void AddFunction();
    void AddField();
    void AddConstant();
    void DeleteNode();
    // The OK handler: checks, then numbers the tree.
    void OkClick();
    TFormulaItem* NodeItem(const QTreeWidgetItem* ANode) const;

private:
    QPointer<QDialog> Form;
    QPointer<QWidget> Panel;
    QPointer<QTreeWidget> vt;
    std::unique_ptr<TWinBotBtns> WinBotBtns;
    QPointer<QMenu> PM;
    TFormulaItem* FocusedFormulaItem = nullptr;
    QPointer<QWidget> ParentPosition;

    void AddNodes(TFormulaItem* AItem, QTreeWidgetItem* AParent);
    void AddItem(std::unique_ptr<TFormulaItem> AItem);
    void RefreshTexts();
    QTreeWidgetItem* NodeOf(const TFormulaItem* AItem) const;
    void CheckNode(TFormulaItem* AItem);
    void CheckCycle();
    [[noreturn]] void RaiseAt(TFormulaItem* AItem, const QString& AMessage);
};
