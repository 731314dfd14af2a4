/*
 * Builds the SQL text of a table view from its column tree and filters, and binds filter and
 * search values into a statement. CreateBaseSQL walks the tree into result columns and joins.
 * LoadFilters gathers the filters, and AddFilters renders them into condition lines, numbering
 * parameters and adding the joins their paths need. SetSQL, SelectLines and AggregateLines then
 * assemble statements from that state, and throw while the joins or key conditions are missing.
 * The search text and the user's order live in the same object, and SetParams walks the same
 * filter trees to give each numbered parameter its value.
 */
#include "Sql.h"

#include "app/func.h"

#include <QRegularExpression>
#include <QSet>

namespace {
// An Equal leaf condition on AFld; its value is set on the returned tree later, and SetParams
// raises while it is still unset.
std::unique_ptr<TFilter> NewEqualFilter(TFld* AFld)
{
    auto filter = std::make_unique<TFilter>();
    filter->FilterTree = std::make_unique<TFilterTreeItem>();
    filter->FilterTree->FilterTreeType = ftEqual;
    filter->FilterTree->Fld = AFld;
    return filter;
}

// Caption of a condition kind for error messages; a kind missing from FilterTreeTypeTable shows as
// its number.
QString KindName(TFilterTreeType AKind)
{
    for (const auto& r : FilterTreeTypeTable)
        if (r.FilterTreeType == AKind) return r.Name;
    return QString::number(int(AKind));
}
}  // namespace

// ----------------------------------------------------------- TSelectFld, TJoin

QString TSelectFld::AsString() const
{
    return Format(QStringLiteral("T%d.%s as T%0:d%1:s /* %s */"),
                  {Index, TblTree->Fld->Field, SqlCommentText(TblTree->Fld->Capt)});
}

QString TJoin::AsFromString() const
{
    return Format(QStringLiteral("%s T%d"), {Obj1->Table, Ind1});
}

// With Ind1 2, Ind2 0 and Left set this gives "left join <table> T2 on T2.<key> = T0.<foreign
// key>"; AAlwaysLeft forces the outer join whatever Left says.
QString TJoin::AsJoinString(bool AAlwaysLeft) const
{
    const QString prefix = (AAlwaysLeft || Left) ? QStringLiteral("left ") : QString();
    return Format(QStringLiteral("%sjoin %s T%d on T%2:d.%s = T%d.%s"),
                  {prefix, Obj1->Table, Ind1, Fld1->Field, Ind2, Fld2->Field});
}

// ------------------------------------------------------------------- TTblSql

TTblSql::TTblSql() : FilterList(std::make_unique<TFilterList>()) {}

TTblSql::~TTblSql() = default;

// The search and the order are reset too, so a rebuilt view starts from the view's own text; the
// filter list is emptied in place, not replaced.
void TTblSql::Clear()
{
    Tbl = nullptr;
    AliasIndex = 0;
    ParamIndex = 0;
    SelectFldList.clear();
    JoinList.clear();
    WhereSelectList.clear();
    WhereRefreshList.clear();
    WhereDeleteList.clear();
    FilterList->Clear();
    ParentFilter = nullptr;
    RefreshFilter.reset();
    DeleteFilter.reset();
    ShowPKCol = false;
    FSearch.clear();
    FSearchNum.clear();
    FOrderCol = -1;
    FOrderDesc = false;
}

void TTblSql::CreateBaseSQL(TTbl* ATbl)
{
    Tbl = ATbl;
    TTblTree* root = Tbl->TblTree.get();
    // Walk takes column 0 and the from-entry from this node, so a tree not rooted at the key with
    // Lft 1 would give a statement with no main table.
    if (!root || !root->Fld || root->Fld->FldType != ftPK || root->Lft != 1)
        throw Exception(Format(
            QStringLiteral("TTblSql.CreateBaseSQL: Дерево столбцов таблицы \"%s\" должно начинаться с ключевого поля"),
            {Tbl->Capt}));
    // AliasIndex is 0 after construction or Clear, so the main table gets alias T0.
    Walk(root, AliasIndex);
}

// Depth-first over the column tree: a field other than a foreign key becomes a result column read
// from alias AAlias, and a foreign key opens a new left join whose children are read from its
// alias. Only the root key and foreign keys descend further. Example: a root key, a text field and
// a foreign key with one child give columns T0.key, T0.text and T1.child, and joins "<main> T0"
// and "left join <ref> T1 on T1.key = T0.fk".
void TTblSql::Walk(TTblTree* ANode, int AAlias)
{
    TFld* fld = ANode->Fld;
    if (fld->FldType != ftFK) {
        // The counter, not the node's alias, decides: the main key as a
        // first-level column folds into column 0 only before any reference.
        if (fld->FldType != ftPK || AliasIndex > 0 || ANode->Lft == 1) {
            auto col = std::make_unique<TSelectFld>();
            col->Index = AAlias;
            col->TblTree = ANode;
            SelectFldList.push_back(std::move(col));
        } else {
            ShowPKCol = true;
        }
    }
    if (fld->FldType == ftFK) {
        // The link is looked up among the parent links of the field's own object; without one
        // there is no table to join to.
        TObjLink* link = fld->Obj->ParentList->GetByFld(fld);
        if (!link)
            throw Exception(Format(QStringLiteral("TTblSql.CreateBaseSQL: Для поля \"%s\" объекта \"%s\" не найдена связь"),
                                   {fld->Capt, fld->Obj->Capt}));
        ++AliasIndex;
        auto join = std::make_unique<TJoin>();
        join->Left = true;
        join->Obj1 = link->ParentObj;
        join->Fld1 = link->ParentObj->FldList->GetPKFld();
        join->Ind1 = AliasIndex;
        join->Fld2 = fld;
        join->Ind2 = AAlias;
        join->Refresh = true;
        // The join is pushed before its children are walked, so every join comes after the one it
        // hangs on, which AggregateLines relies on.
        const int alias = join->Ind1;
        JoinList.push_back(std::move(join));
        for (const auto& c : *ANode) Walk(c.get(), alias);
    } else if (fld->FldType == ftPK && ANode->Lft == 1) {
        auto from = std::make_unique<TJoin>();
        from->Obj1 = fld->Obj;
        from->Ind1 = AAlias;
        from->Left = false;
        from->Refresh = true;
        JoinList.push_back(std::move(from));
        for (const auto& c : *ANode) Walk(c.get(), AAlias);
    }
}

// Needs Tbl, so it runs after CreateBaseSQL. The parent filter becomes an entry of FilterList and
// is rendered and bound with the other select filters; the refresh and delete filters go only into
// their own statements.
void TTblSql::LoadFilters()
{
    FilterList->Load(Tbl);
    if (Tbl->ObjLink) ParentFilter = FilterList->Add(NewEqualFilter(Tbl->ObjLink->ChildFld));
    TFld* pk = Tbl->GetObj()->FldList->GetPKFld();
    RefreshFilter = NewEqualFilter(pk);
    DeleteFilter = NewEqualFilter(pk);
}

// Follows the condition's field path from the main table, one foreign key at a time, and answers
// the join whose alias holds the condition's field; an empty path answers the main table. Each
// step reuses a join that hangs on the current alias by the same field (one from the column tree
// or one an earlier filter added). Otherwise it adds an inner join with a new alias, which stays
// out of the refresh statement.
TJoin* TTblSql::ResolvePath(TFilterTreeItem* ANode)
{
    TJoin* cur = JoinList.at(0).get();
    for (TFld* f : *ANode->FldList) {
        TJoin* found = nullptr;
        // Entry 0, the from-entry, has no Fld2 and is skipped.
        for (size_t i = 1; i < JoinList.size(); ++i)
            if (JoinList[i]->Fld2 == f && JoinList[i]->Ind2 == cur->Ind1) {
                found = JoinList[i].get();
                break;
            }
        if (!found) {
            TObjLink* link = cur->Obj1->ParentList->GetByFld(f);
            if (!link)
                throw Exception(Format(QStringLiteral("TTblSql.AddFilters: Поле \"%s\" пути фильтра не является "
                                                      "ссылкой объекта \"%s\""),
                                       {f->Capt, cur->Obj1->Capt}));
            ++AliasIndex;
            auto join = std::make_unique<TJoin>();
            join->Left = false;
            join->Refresh = false;
            join->Ind1 = AliasIndex;
            join->Obj1 = link->ParentObj;
            join->Fld1 = link->ParentObj->FldList->GetPKFld();
            join->Fld2 = f;
            join->Ind2 = cur->Ind1;
            found = join.get();
            JoinList.push_back(std::move(join));
        }
        cur = found;
    }
    return cur;
}

// Appends the lines of one condition node. A group renders its children and joins the non-empty
// ones with "and" or "or" inside parentheses: an And of "T0.A = :0" and "T1.B is null" gives "(",
// "T0.A = :0", "and", "T1.B is null", ")". A leaf is checked, its path resolved, and it is written
// with one operator, negated by No.
void TTblSql::Render(TFilterTreeItem* ANode, const TFilter* AFilter, QStringList& ALines)
{
    const TFilterTreeType kind = ANode->FilterTreeType;
    if (kind == ftAnd || kind == ftOr) {
        // A group without conditions imposes none.
        std::vector<QStringList> parts;
        for (const auto& c : *ANode) {
            QStringList lines;
            Render(c.get(), AFilter, lines);
            if (!lines.isEmpty()) parts.push_back(lines);
        }
        if (parts.empty()) return;
        ALines << QStringLiteral("  (");
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) ALines << (kind == ftAnd ? QStringLiteral("  and") : QStringLiteral("  or"));
            ALines << parts[i];
        }
        ALines << QStringLiteral("  )");
        return;
    }

    TFld* fld = ANode->Fld;
    if (!fld)
        throw Exception(Format(QStringLiteral("TTblSql.AddFilters: В фильтре \"%s\" у условия вида \"%s\" не указано поле"),
                               {AFilter->Capt, KindName(kind)}));
    if (fld->Virt || fld->FldType == ftFormula)
        throw Exception(Format(QStringLiteral("TTblSql.AddFilters: Поле \"%s\" фильтра \"%s\" не хранится в таблице"),
                               {fld->Capt, AFilter->Capt}));
    // A flag field takes only Equal (compared with 1) and Empty; containing is refused for it.
    const bool boolean = fld->FldType == ftBoolean;
    const bool supported = kind == ftEqual || kind == ftEmpty || kind == ftGreater || kind == ftLess ||
                           (kind == ftContaining && !boolean);
    if (!supported || (boolean && kind != ftEqual && kind != ftEmpty))
        throw Exception(Format(QStringLiteral("TTblSql.AddFilters: Условие вида \"%s\" фильтра \"%s\" для поля \"%s\" "
                                              "не поддерживается"),
                               {KindName(kind), AFilter->Capt, fld->Capt}));

    const int a = ResolvePath(ANode)->Ind1;
    // Only compared values take a parameter number, since Empty and flag conditions write
    // constants. The counter runs on across all filters, refresh and delete included, so no number
    // is given twice: after two compared select conditions, the refresh key takes :2 and the
    // delete key :3.
    int p = 0;
    if (kind != ftEmpty && !boolean) {
        p = ParamIndex++;
        // BindNode later binds exactly the nodes holding this number, under the parameter name
        // that is the number.
        ANode->ParamIndex = p;
    }
    const QString& f = fld->Field;
    const bool no = ANode->No;
    // No turns each operator into its complement: > into <=, < into >=, = into <>.
    switch (kind) {
    case ftEqual:
        if (boolean)
            ALines << Format(no ? QStringLiteral("  T%d.%s <> 1") : QStringLiteral("  T%d.%s = 1"), {a, f});
        else
            ALines << Format(no ? QStringLiteral("  T%d.%s <> :%d") : QStringLiteral("  T%d.%s = :%d"), {a, f, p});
        break;
    case ftEmpty:
        ALines << Format(no ? QStringLiteral("  T%d.%s is not null") : QStringLiteral("  T%d.%s is null"), {a, f});
        break;
    case ftContaining:
        ALines << Format(no ? QStringLiteral("  T%d.%s not containing :%d") : QStringLiteral("  T%d.%s containing :%d"),
                         {a, f, p});
        break;
    case ftGreater:
        ALines << Format(no ? QStringLiteral("  T%d.%s <= :%d") : QStringLiteral("  T%d.%s > :%d"), {a, f, p});
        break;
    case ftLess:
        ALines << Format(no ? QStringLiteral("  T%d.%s >= :%d") : QStringLiteral("  T%d.%s < :%d"), {a, f, p});
        break;
    default:
        break;
    }
}

// A filter whose tree renders nothing (only empty groups) adds no entry, and so no "and" to the
// where clause.
void TTblSql::RenderFilter(const TFilter* AFilter, std::vector<QStringList>& AWhereList)
{
    if (!AFilter || !AFilter->FilterTree) return;
    QStringList lines;
    Render(AFilter->FilterTree.get(), AFilter, lines);
    if (!lines.isEmpty()) AWhereList.push_back(lines);
}

// Appends to the where lists without clearing them; each filter that renders lines becomes one
// entry.
void TTblSql::AddFilters()
{
    if (JoinList.empty()) throw Exception(QStringLiteral("TTblSql.AddFilters: Запрос таблицы не построен"));
    for (const auto& f : *FilterList) RenderFilter(f.get(), WhereSelectList);
    RenderFilter(RefreshFilter.get(), WhereRefreshList);
    RenderFilter(DeleteFilter.get(), WhereDeleteList);
}

// One line per result column, with a comma after each but the last.
QStringList TTblSql::ColumnLines() const
{
    QStringList lines;
    for (size_t i = 0; i < SelectFldList.size(); ++i)
        lines << QStringLiteral("  ") + SelectFldList[i]->AsString() +
                     (i + 1 < SelectFldList.size() ? QStringLiteral(",") : QString());
    return lines;
}

namespace {
// Each entry holds one filter's lines; entries are joined with "and", so every filter must hold.
void AppendConditions(QStringList& ALines, const std::vector<QStringList>& AWhereList)
{
    ALines << QStringLiteral("where");
    for (size_t i = 0; i < AWhereList.size(); ++i) {
        if (i > 0) ALines << QStringLiteral("and");
        ALines << AWhereList[i];
    }
}
}  // namespace

// Every join is written, the column tree's outer ones included; only AggregateLines leaves unused
// ones out.
QStringList TTblSql::FromWhereLines() const
{
    QStringList lines;
    lines << QStringLiteral("from") << QStringLiteral("  ") + JoinList[0]->AsFromString();
    for (size_t i = 1; i < JoinList.size(); ++i) lines << QStringLiteral("  ") + JoinList[i]->AsJoinString(false);
    return lines << WhereLines();
}

// The search group comes last and opens the where clause itself when no filter did; with neither,
// the list is empty and the select has no where.
QStringList TTblSql::WhereLines() const
{
    QStringList lines;
    if (!WhereSelectList.empty()) AppendConditions(lines, WhereSelectList);
    if (!FSearch.isEmpty()) {
        lines << (WhereSelectList.empty() ? QStringLiteral("where") : QStringLiteral("and"));
        lines << SearchLines();
    }
    return lines;
}

QStringList TTblSql::SelectLines() const
{
    if (JoinList.empty()) throw Exception(QStringLiteral("TTblSql.SetSQL: Запрос таблицы не построен"));
    QStringList lines;
    lines << QStringLiteral("select") << ColumnLines() << FromWhereLines();
    // The column is checked again here, so an out-of-range value adds no order by. The key follows
    // as a tie-break in the same direction unless the ordered column is the key: column 2 read as
    // T1.NAME, descending, gives "T1.NAME desc, T0.ID desc".
    if (FOrderCol >= 0 && FOrderCol < static_cast<int>(SelectFldList.size())) {
        const TSelectFld* col = SelectFldList[FOrderCol].get();
        const QString dir = FOrderDesc ? QStringLiteral(" desc") : QString();
        const TSelectFld* key = SelectFldList.at(0).get();
        QString line = Format(QStringLiteral("  T%d.%s%s"), {col->Index, col->TblTree->Fld->Field, dir});
        if (FOrderCol != 0 && !(col->Index == key->Index && col->TblTree->Fld == key->TblTree->Fld))
            line += Format(QStringLiteral(", T%d.%s%s"), {key->Index, key->TblTree->Fld->Field, dir});
        lines << QStringLiteral("order by") << line;
    }
    return lines;
}

QStringList TTblSql::AggregateLines(const std::vector<int>& ASumCols) const
{
    if (JoinList.empty()) throw Exception(QStringLiteral("TTblSql.AggregateLines: Запрос таблицы не построен"));
    QStringList lines;
    lines << QStringLiteral("select") << QStringLiteral("  count(*)") + (ASumCols.empty() ? QString() : QStringLiteral(","));
    for (size_t i = 0; i < ASumCols.size(); ++i) {
        const TSelectFld* col = SelectFldList.at(ASumCols[i]).get();
        lines << Format(QStringLiteral("  sum(T%d.%s)%s"),
                        {col->Index, col->TblTree->Fld->Field, i + 1 < ASumCols.size() ? QStringLiteral(",") : QString()});
    }
    // The outer join of a path column finds one row at most (by the
    // referenced table's key): one that neither a sum nor a condition reads
    // changes no count and is left out, so that the server does not look up
    // a row it would not use for each row counted.
    const QStringList where = WhereLines();
    // Aliases read by the sum lines (the "select" line skipped) and by the where lines, each found
    // as "T<n>.".
    QSet<int> used;
    static const QRegularExpression alias(QStringLiteral("\\bT(\\d+)\\."));
    for (const QString& line : lines.mid(1) + where)
        for (auto it = alias.globalMatch(line); it.hasNext();) used.insert(it.next().captured(1).toInt());
    std::vector<bool> keep(JoinList.size(), true);
    // Children come after the joins they hang on: from the last one back, a
    // kept join keeps the one it hangs on.
    for (size_t i = JoinList.size(); i-- > 1;) {
        const TJoin* join = JoinList[i].get();
        // Inner joins are always kept, since they can drop rows, and entry 0 is never dropped.
        // With T1 hung on T0 and T2 on T1, a sum over T2 keeps T2, marks T1 used and so keeps T1
        // too; when nothing reads either, both go.
        keep[i] = !join->Left || used.contains(join->Ind1);
        if (keep[i]) used.insert(join->Ind2);
    }
    lines << QStringLiteral("from") << QStringLiteral("  ") + JoinList[0]->AsFromString();
    for (size_t i = 1; i < JoinList.size(); ++i)
        if (keep[i]) lines << QStringLiteral("  ") + JoinList[i]->AsJoinString(false);
    lines << where;
    return lines;
}

bool TTblSql::ShownCol(int ACol) const
{
    return ACol >= 0 && ACol < static_cast<int>(SelectFldList.size()) && (ACol != 0 || ShowPKCol);
}

namespace {
// The key counts as a number, so a shown key column is searched by its digits.
bool IsNumberType(TFldType AType)
{
    return AType == ftPK || AType == ftInt || AType == ftNum182 || AType == ftNum183 || AType == ftNum184;
}

// The digits of a typed number as the server writes them ("1 699,5" gives
// "1699.5"); empty when the text cannot be part of a number.
QString SearchNumber(const QString& AText)
{
    // The locale's group separator is dropped only when it is punctuation other than the decimal
    // separator; a space separator is not removed here.
    QString text = RemoveDigitGroupSpaces(AText);
    const QChar group = ThousandSeparator();
    if (group != DecimalSeparator() && group != u' ' && group.isPunct()) text.remove(group);
    text.replace(DecimalSeparator(), u'.');
    static const QRegularExpression number(QStringLiteral("^-?[0-9]*\\.?[0-9]*$"));
    // A lone "-" or "." passes the pattern but names no number, so it is refused too; "12a" gives
    // empty, and number columns then add no condition.
    if (text.isEmpty() || text == QStringLiteral("-") || text == QStringLiteral(".") || !number.match(text).hasMatch())
        return {};
    return text;
}

// Digits and dots only: "15.01" or "2025" may match a date as the grid shows it, "15/01" never.
bool CanBeDateText(const QString& AText)
{
    static const QRegularExpression date(QStringLiteral("^[0-9.]+$"));
    return date.match(AText).hasMatch();
}
}  // namespace

void TTblSql::SetSearch(const QString& AText)
{
    FSearch = AText.trimmed().left(100);  // the parameters hold 100 characters
    // FSearchNum follows FSearch on every change; an empty search empties it too.
    FSearchNum = FSearch.isEmpty() ? QString() : SearchNumber(FSearch);
}

// One condition per shown column, chosen by its type and joined with "or"; column types not listed
// add none. Only WhereLines calls it, and only with a search in force.
QStringList TTblSql::SearchLines() const
{
    // "да" is what a set flag shows.
    const bool flagText = QStringLiteral("да").contains(FSearch, Qt::CaseInsensitive);
    QStringList conds;
    for (int i = 0; i < static_cast<int>(SelectFldList.size()); ++i) {
        if (!ShownCol(i)) continue;
        const TSelectFld* col = SelectFldList[i].get();
        const int a = col->Index;
        const QString& f = col->TblTree->Fld->Field;
        const TFldType type = col->TblTree->Fld->FldType;
        if (type == ftString)
            conds << Format(QStringLiteral("T%d.%s containing cast(:SEARCH_TEXT as varchar(100))"), {a, f});
        else if (IsNumberType(type)) {
            // An empty SEARCH_NUM would be contained in every value, so a column with no number
            // form adds no condition at all.
            if (!FSearchNum.isEmpty())
                conds << Format(QStringLiteral("cast(T%d.%s as varchar(40)) containing cast(:SEARCH_NUM as varchar(100))"), {a, f});
        } else if (type == ftDate) {
            // The date is rebuilt as dd.mm.yyyy, day 5 and month 1 giving "05.01." before the
            // year, so the typed text is matched against what the grid shows.
            if (CanBeDateText(FSearch))
                conds << Format(QStringLiteral("(lpad(extract(day from T%d.%s), 2, '0') || '.' || "
                                               "lpad(extract(month from T%0:d.%1:s), 2, '0') || '.' || "
                                               "extract(year from T%0:d.%1:s)) containing cast(:SEARCH_TEXT as varchar(100))"),
                                {a, f});
        } else if (type == ftBoolean) {
            if (flagText) conds << Format(QStringLiteral("T%d.%s = 1"), {a, f});
        } else if (type == ftFormula) {
            conds << Format(QStringLiteral("cast(T%d.%s as varchar(100)) containing cast(:SEARCH_TEXT as varchar(100))"), {a, f});
        }
    }
    QStringList lines;
    lines << QStringLiteral("  (");
    // With no condition at all the group is "1 = 0", so a search that no column can match shows no
    // rows instead of all of them.
    if (conds.isEmpty()) lines << QStringLiteral("  1 = 0");
    for (int i = 0; i < conds.size(); ++i) lines << (i == 0 ? QStringLiteral("  ") : QStringLiteral("  or ")) + conds[i];
    lines << QStringLiteral("  )");
    return lines;
}

void TTblSql::SetOrder(int ACol, bool ADesc)
{
    // A column out of range gives back the view's order, and descending is kept only together with
    // a column.
    FOrderCol = ACol >= 0 && ACol < static_cast<int>(SelectFldList.size()) ? ACol : -1;
    FOrderDesc = FOrderCol >= 0 && ADesc;
}

void TTblSql::SetSQL(QStringList& ASelectStrings, QStringList& ARefreshStrings, QStringList& ADeleteStrings) const
{
    // Without its key condition the refresh statement would read any row and
    // the delete statement would empty the table.
    if (JoinList.empty() || WhereRefreshList.empty() || WhereDeleteList.empty())
        throw Exception(QStringLiteral("TTblSql.SetSQL: Запрос таблицы не построен"));
    const QString from = QStringLiteral("  ") + JoinList[0]->AsFromString();
    const QStringList columns = ColumnLines();

    ASelectStrings = SelectLines();

    ARefreshStrings.clear();
    ARefreshStrings << QStringLiteral("select") << columns << QStringLiteral("from") << from;
    // The refresh statement keeps only the joins marked Refresh, written as outer joins, so the
    // re-read row comes back even when a reference is empty; the joins added for filter paths stay
    // out.
    for (size_t i = 1; i < JoinList.size(); ++i)
        if (JoinList[i]->Refresh) ARefreshStrings << QStringLiteral("  ") + JoinList[i]->AsJoinString(true);
    AppendConditions(ARefreshStrings, WhereRefreshList);

    ADeleteStrings.clear();
    // The delete statement names only the main table, under its alias, with its key condition.
    ADeleteStrings << QStringLiteral("delete") << QStringLiteral("from") << from;
    AppendConditions(ADeleteStrings, WhereDeleteList);
}

namespace {
// Group children are reached through the recursion; a leaf that Render never numbered has no
// parameter and is not bound.
void BindNode(TIBSQL* AIBSQL, const TFilterTreeItem* ANode)
{
    // Exactly the nodes that took a parameter number take a value.
    if (!ANode->ParamIndex.IsEmpty()) {
        VarNotNull(ANode->Value);
        AIBSQL->ParamByName(QString::number(ANode->ParamIndex.ToInt())).SetAsVariant(ANode->Value);
    }
    if (ANode->FilterTreeType == ftAnd || ANode->FilterTreeType == ftOr)
        for (const auto& c : *ANode) BindNode(AIBSQL, c.get());
}

void BindFilter(TIBSQL* AIBSQL, const TFilter* AFilter)
{
    if (AFilter && AFilter->FilterTree) BindNode(AIBSQL, AFilter->FilterTree.get());
}
}  // namespace

void TTblSql::SetParams(TIBSQL* AIBSQL, TSQLType ASQLType) const
{
    switch (ASQLType) {
    case stSelect: {
        // The parent filter is bound here as an entry of FilterList. The search parameters are set
        // only when the statement names them, since a search group may hold SEARCH_TEXT alone or
        // no parameter at all.
        for (const auto& f : *FilterList) BindFilter(AIBSQL, f.get());
        if (FSearch.isEmpty()) break;
        const QStringList names = AIBSQL->ParamNames();
        if (names.contains(QStringLiteral("SEARCH_TEXT"))) AIBSQL->ParamByName(QStringLiteral("SEARCH_TEXT")).SetAsString(FSearch);
        if (names.contains(QStringLiteral("SEARCH_NUM"))) AIBSQL->ParamByName(QStringLiteral("SEARCH_NUM")).SetAsString(FSearchNum);
        break;
    }
    case stRefresh:
        BindFilter(AIBSQL, RefreshFilter.get());
        break;
    case stDelete:
        BindFilter(AIBSQL, DeleteFilter.get());
        break;
    // The update statement takes no filter parameters here.
    case stUpdate:
        break;
    }
}

TSelectFld* TTblSql::GetSelectFldByFld(const TFld* AFld) const
{
    // The same field may sit under several nodes; the first in column order is answered.
    for (const auto& s : SelectFldList)
        if (s->TblTree->Fld == AFld) return s.get();
    return nullptr;
}
