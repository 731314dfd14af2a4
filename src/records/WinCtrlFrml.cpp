#include "WinCtrlFrml.h"

#include <QScopeGuard>

void TWinCtrlFormula::RightButtonClick(QObject*)
{
    TWinFormula editor(Owner, Caption(), WinControl);
    WinFormula = &editor;
    auto reset = qScopeGuard([this] { WinFormula = nullptr; });
    AtrItem->Formula->Assign(editor.CurrentFormula.get());
    editor.Obj = SelectObj;
    editor.Fld = Fld;
    if (!editor.Execute()) return;
    editor.CurrentFormula->Assign(AtrItem->Formula.get());
    const QString text = AtrItem->Formula->Text();
    // The same text is no change of the editor's own: the new formula must
    // still reach the record.
    if (Edit()->text() == text) OnWinControlChange(Edit());
    SetValue(text);
}
