/*
 * Loads a stored filter. LoadById reads the header row from FLTR and then calls LoadTree, which
 * reads the FLTRTREE rows and builds FilterTree through NestedSetAdd. GetFilterTreeItemByName
 * searches that tree. Both loads reuse the one IBSQL, so each query is closed before the next one
 * is set.
 */
#include "Filter.h"

#include "FilterList.h"
#include "Tbl.h"
#include "app/func.h"
#include "meta/NestedSet.h"

#include <functional>

TFilter::TFilter() : IBSQL(NewIBSQL()) {}

TFilter::~TFilter()
{
    // Releases the query before the tree, in that order.
    IBSQL.reset();
    FilterTree.reset();
}

bool TFilter::LoadById(int AId)
{
    IBSQL->SQL = QStringList{QStringLiteral("select F.*"), QStringLiteral("from FLTR F"),
                             QStringLiteral("where F.FLTR_ID = ") + QString::number(AId)};
    {
        // The closer ends this query when the block ends, before LoadTree reuses IBSQL.
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        if (IBSQL->Eof()) {
            // RaiseLoad chooses between raising and quietly returning false.
            if (RaiseLoad) throw Exception(QStringLiteral("Фильтр не найден"));
            return false;
        }
        Id = IBSQL->FieldByName(QStringLiteral("FLTR_ID")).AsInteger();
        Capt = IBSQL->FieldByName(QStringLiteral("FLTR_CAPT")).AsString();
        Name = IBSQL->FieldByName(QStringLiteral("FLTR_NAME")).AsString();
    }
    LoadTree();
    return true;
}

void TFilter::LoadTree()
{
    // A reload starts from an empty tree. If a row later fails, the tree keeps the nodes added
    // before it.
    FilterTree.reset();
    IBSQL->SQL = QStringList{
        Format(QStringLiteral("select * from FLTRTREE F where F.FLTR_ID = %d order by F.FLTRTREE_LFT"), {Id})};
    TIBSQLCloser closer{*IBSQL};
    IBSQL->ExecQuery();
    while (!IBSQL->Eof()) {
        auto node = std::make_unique<TFilterTreeItem>();
        node->Id = IBSQL->FieldByName(QStringLiteral("FLTRTREE_ID")).AsInteger();
        node->Lft = IBSQL->FieldByName(QStringLiteral("FLTRTREE_LFT")).AsInteger();
        node->Rgt = IBSQL->FieldByName(QStringLiteral("FLTRTREE_RGT")).AsInteger();
        // Only the value 1 means negated, and any other value reads as false.
        node->No = IBSQL->FieldByName(QStringLiteral("FLTRTREE_NOT")).AsInteger() == 1;
        const TIBField& value = IBSQL->FieldByName(QStringLiteral("FLTRTREE_VALUE"));
        if (!value.IsNull()) node->Value = value.AsVariant();
        node->FilterTreeType = CodeToFilterTreeType(IBSQL->FieldByName(QStringLiteral("FLTRTRTP_ID")).AsInteger());
        const TIBField& fld = IBSQL->FieldByName(QStringLiteral("FLD_ID"));
        if (!fld.IsNull()) node->Fld = ObjList->GetFldById(fld.AsInteger());
        const TIBField& dep = IBSQL->FieldByName(QStringLiteral("DEP_ID"));
        if (!dep.IsNull()) node->ObjLink = ObjList->GetObjLinkById(dep.AsInteger());
        // A path is loaded only for nodes that refer to a field or a link.
        if (node->Fld || node->ObjLink) node->LoadPath();
        node->Name = IBSQL->FieldByName(QStringLiteral("FLTRTREE_NAME")).AsString();

        // A false result means the row's bounds do not fit the tree built so far, and loading
        // stops with an error.
        if (!NestedSetAdd(FilterTree, node)) {
            throw Exception(QStringLiteral("Дерево фильтра испорчено"));
        }
        IBSQL->Next();
    }
}

TFilterTreeItem* TFilter::GetFilterTreeItemByName(const QString& AName) const
{
    // A depth-first search that checks a node before its children and returns the first match. A
    // name used more than once finds the one met first.
    std::function<TFilterTreeItem*(TFilterTreeItem*)> find = [&](TFilterTreeItem* ANode) -> TFilterTreeItem* {
        if (ANode->Name == AName) return ANode;
        for (const auto& c : *ANode)
            if (TFilterTreeItem* r = find(c.get())) return r;
        return nullptr;
    };
    return FilterTree ? find(FilterTree.get()) : nullptr;
}
