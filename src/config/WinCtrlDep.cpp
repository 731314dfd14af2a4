/*
 * A link-picking control for the field card. GetObjText turns a DEP id into the child object's
 * caption, ">" and the child field's caption with one query. GetTblName names the AgrLink table
 * the value is picked from, and BeforeSelect narrows that table's AgrLink filter to FldId before
 * the list opens.
 */
#include "WinCtrlDep.h"

#include "app/func.h"
#include "core/SysUtils.h"
#include "tables/SelVal.h"

QString TWinCtrlDepChild::GetObjText(int AId)
{
    // The statement is made on the first call and reused by later ones.
    if (!GetValueIBSQL) GetValueIBSQL = NewIBSQL();
    GetValueIBSQL->SQL = QStringList{QStringLiteral("select O.OBJ_CAPT, FC.FLD_CAPT\r"
                                                    "from DEP D\r"
                                                    "join FLD FC on FC.FLD_ID = D.FLD_ID_CHI\r"
                                                    "join OBJ O on O.OBJ_ID = FC.OBJ_ID\r"
                                                    "where D.DEP_ID = :DEP_ID")};
    TIBSQLCloser closer{*GetValueIBSQL};
    GetValueIBSQL->ParamByName(QStringLiteral("DEP_ID")).SetAsInteger(AId);
    GetValueIBSQL->ExecQuery();
    // An id with no DEP row shows as empty text.
    if (GetValueIBSQL->Eof()) return QString();
    return GetValueIBSQL->Fields(0).AsString() + QStringLiteral(">") + GetValueIBSQL->Fields(1).AsString();
}

QString TWinCtrlDepChild::GetTblName()
{
    return QStringLiteral("AgrLink");
}

void TWinCtrlDepChild::BeforeSelect()
{
    VarNotNull(FldId);
    TFilter* filter = SelectValue->WinTbl->TblSql->FilterList->GetByName(QStringLiteral("AgrLink"));
    if (!filter || !filter->FilterTree)
        throw Exception(QStringLiteral("TWinCtrlDepChild.BeforeSelect: Фильтр \"AgrLink\" не найден"));
    // The filter's root node takes FldId as its value; a missing filter or tree raises instead of
    // opening the list.
    filter->FilterTree->Value = FldId;
}
