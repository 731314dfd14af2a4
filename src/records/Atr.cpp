#include "Atr.h"

#include "app/func.h"
#include "meta/Formula.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <deque>

// ------------------------------------------------------ ECheckFldException

ECheckFldException ECheckFldException::CreateAtrItem(const QString& AMsg, TAtrItem* AAtrItem)
{
    return ECheckFldException(AMsg, AAtrItem);
}

ECheckFldException ECheckFldException::CreateFmtAtrItem(const QString& AFormat, TAtrItem* AAtrItem,
                                                        const QList<Variant>& AArgs)
{
    return ECheckFldException(Format(AFormat, AArgs), AAtrItem);
}

// -------------------------------------------------------------------- TAtr

namespace {
QString ColumnWithCaption(const TFld* AFld)
{
    return Format(QStringLiteral("%s /* %s */"), {AFld->Field, SqlCommentText(AFld->Capt)});
}

// A string cut to its first ASize characters (whole characters, not halves
// of a surrogate pair).
QString CutToSize(const QString& AText, int ASize)
{
    const QList<uint> chars = AText.toUcs4();
    if (chars.size() <= ASize) return AText;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), ASize);
}

// A field reference reads through a link path when it has one.
bool HasPath(const TFormulaItem* ANode)
{
    return ANode->PathHave && ANode->Path->Count() > 0;
}

// An item is computed when it carries a formula. A formula-valued field
// (ftFormula, the formula editor's field) holds a formula of another field
// as its value; it is never computed in this record.
bool Computed(const TAtrItem* AAtrItem)
{
    return !AAtrItem->Formula->IsEmpty() && AAtrItem->Fld->FldType != ftFormula;
}

}  // namespace

TAtr::TAtr() : IBSQL(NewIBSQL()), FCurrRateTable(std::make_unique<TCurrRateTable>()) {}

TAtr::~TAtr() = default;

int TAtr::IndexOf(const TAtrItem* AAtrItem) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == AAtrItem) return i;
    return -1;
}

TAtrItem* TAtr::GetByFld(TFld* AFld)
{
    if (!AFld) throw Exception(Format(QStringLiteral("TAtr.GetByFld: Поле для объекта \"%s\" не указано"), {Obj->Capt}));
    for (const auto& item : FItems)
        if (item->Fld == AFld) return item.get();
    if (Obj->FldList->IndexOf(AFld) < 0)
        throw Exception(Format(QStringLiteral("TAtr.GetByFld: Поле \"%s\" не принадлежит объекту \"%s\""),
                               {AFld->Capt, Obj->Capt}));
    auto item = std::make_unique<TAtrItem>();
    item->Fld = AFld;
    AFld->Formula->Assign(item->Formula.get());
    item->OnChange = [this](TAtrItem* AAtrItem) { AtrItemChange(AAtrItem); };
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TAtrItem* TAtr::GetByFldName(const QString& AFldName)
{
    TFld* fld = Obj->FldList->GetFldByFldName(AFldName);
    if (!fld)
        throw Exception(Format(QStringLiteral("TAtr.GetByFldName: В объекте \"%s\" не найдено поле \"%s\""),
                               {Obj->Capt, AFldName}));
    return GetByFld(fld);
}

void TAtr::InitValueByName(const QString& AFldName, const Variant& AValue, bool AForInsert)
{
    GetByFldName(AFldName)->InitValue(AValue, AForInsert);
}

namespace {
TFld* PKFld(TObj* AObj)
{
    TFld* pk = AObj->FldList->GetPKFld();
    if (!pk) throw Exception(Format(QStringLiteral("TAtr: У объекта \"%s\" нет ключевого поля"), {AObj->Capt}));
    return pk;
}

QString NotFoundMessage(TObj* AObj, const Variant& ARecId)
{
    return Format(QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" не найдена (возможно, она удалена)"),
                  {AObj->Capt, ARecId.AsText()});
}

// The first stored link field of the record whose referenced record is gone
// (another user deleted it since the record was set up), or nullptr. Asked
// only when a value is missing: a formula that reads through such a link
// comes out empty, and the missing record is the cause to report.
TAtrItem* LinkToDeletedRecord(TAtr& AAtr)
{
    for (TFld* fld : *AAtr.Obj->FldList) {
        if (fld->FldType != ftFK || fld->Virt || !fld->FKObj) continue;
        TAtrItem* item = AAtr.GetByFld(fld);
        if (item->Value().IsEmptyOrNull()) continue;
        TFld* key = fld->FKObj->FldList ? fld->FKObj->FldList->GetPKFld() : nullptr;
        if (!key) continue;
        auto q = NewIBSQL();
        q->SQL = QStringList{Format(QStringLiteral("select 1 from %s where %s = :ID"), {fld->FKObj->Table, key->Field})};
        q->ParamByName(QStringLiteral("ID")).SetAsInteger(item->Value().ToInt());
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        if (q->Eof()) return item;
    }
    return nullptr;
}

// A stored column takes part in the check against other users' changes;
// summing fields change with the child rows and are never written here.
bool Stored(const TAtrItem* AAtrItem)
{
    return !AAtrItem->Fld->Virt && AAtrItem->Fld->AgrObjLink == nullptr;
}

// The value as the column keeps it, in a form that compares exactly: what
// reading the column gives and what writing the item's value (SetParam)
// stores come out equal exactly when the column holds that value.
QString StoredForm(const TFld* AFld, const Variant& AValue)
{
    const QString null = QStringLiteral("N");
    if (AValue.IsEmptyOrNull()) return null;
    // A flag goes into a number column as 1 or 0.
    const Variant value =
        AValue.Type() == VarType::Boolean && AFld->FldType != ftString ? Variant(AValue.ToBool() ? 1 : 0) : AValue;
    try {
        switch (AFld->FldType) {
        case ftString: {
            const QString text = value.ToString();
            if (text.isEmpty()) return null;
            return QStringLiteral("S") + (AFld->Size > 0 ? CutToSize(text, AFld->Size) : text);
        }
        case ftNum182:
        case ftNum183:
        case ftNum184:
            return QStringLiteral("C") + VarToStrByFldType(value, AFld->FldType);
        case ftDate:
            return QStringLiteral("D") + QString::number(static_cast<qint64>(std::floor(value.ToDate())));
        case ftPK:
        case ftFK:
        case ftInt:
        case ftBoolean:
            // an integer column rounds what it is given
            return QStringLiteral("I") + QString::number(std::llround(value.ToDouble()));
        default:
            break;
        }
    } catch (const Exception&) {
    }
    return QStringLiteral("T") + value.AsText();
}
}  // namespace

// ------------------------------------------------------------- statements

bool TAtr::MakeSelectSql(bool AAgrOnly)
{
    QString cols;
    int n = 0;
    for (const auto& item : FItems) {
        if (!item->ForSelect()) continue;
        if (AAgrOnly && item->Fld->AgrObjLink == nullptr) continue;
        AddStr(cols, ColumnWithCaption(item->Fld));
        ++n;
    }
    IBSQL->SQL = QStringList{QStringLiteral("select"), cols, Format(QStringLiteral("from %s"), {Obj->Table}),
                             QStringLiteral("where"), Format(QStringLiteral("%s = :%0:s"), {PKFld(Obj)->Field})};
    DebugMessageFmt(QStringLiteral("select SQL для карточки \"%s\"\r\r%s"), {Obj->Capt, SqlLinesText(IBSQL->SQL)});
    return n > 0;
}

void TAtr::MakeInsertSql()
{
    GetByFld(PKFld(Obj));
    QString cols;
    QString vals;
    for (const auto& item : FItems) {
        if (!item->ForInsert) continue;
        AddStr(cols, ColumnWithCaption(item->Fld));
        AddStr(vals, QStringLiteral(":") + item->Fld->Field);
    }
    IBSQL->SQL = QStringList{Format(QStringLiteral("insert into %s ("), {Obj->Table}), cols,
                             QStringLiteral(") values ("), vals, QStringLiteral(")")};
    DebugMessageFmt(QStringLiteral("insert SQL для карточки \"%s\"\r\r%s"), {Obj->Capt, SqlLinesText(IBSQL->SQL)});
}

bool TAtr::MakeUpdateSql()
{
    QString sets;
    int n = 0;
    for (const auto& item : FItems) {
        if (!item->ForUpdate()) continue;
        AddStr(sets, Format(QStringLiteral("%s = :%0:s /* %s */"), {item->Fld->Field, SqlCommentText(item->Fld->Capt)}));
        ++n;
    }
    IBSQL->SQL = QStringList{Format(QStringLiteral("update %s set"), {Obj->Table}), sets, QStringLiteral("where"),
                             Format(QStringLiteral("%s = :PKFIELD"), {PKFld(Obj)->Field})};
    DebugMessageFmt(QStringLiteral("update SQL для карточки \"%s\"\r\r%s"), {Obj->Capt, SqlLinesText(IBSQL->SQL)});
    return n > 0;
}

void TAtr::SetParam(TAtrItem* AAtrItem)
{
    TIBParam& param = IBSQL->ParamByName(AAtrItem->Fld->Field);
    const Variant& v = AAtrItem->Value();
    if (v.IsEmptyOrNull()) {
        param.Clear();
        return;
    }
    switch (AAtrItem->Fld->FldType) {
    case ftString: {
        const QString text = v.ToString();
        if (text.isEmpty())
            param.Clear();
        else if (AAtrItem->Fld->Size > 0 && text.size() > AAtrItem->Fld->Size)
            param.SetAsString(CutToSize(text, AAtrItem->Fld->Size));
        else
            param.SetAsVariant(v);
        break;
    }
    case ftDate:
        param.SetAsDate(v.ToDate());
        break;
    default:
        param.SetAsVariant(v);
        break;
    }
}

// ------------------------------------------------------- virtual operations

void TAtr::SetInsertValues()
{
    TFld* pk = PKFld(Obj);
    TAtrItem* key = GetByFld(pk);
    if (key->Value().IsEmptyOrNull()) InitValueByName(pk->Field, Obj->GetNewId(), true);
}

void TAtr::AtrItemChange(TAtrItem* AAtrItem)
{
    const std::vector<TAtrItem*> dependents = AAtrItem->FormulaAtrItemList;
    for (TAtrItem* d : dependents) d->NeedCalc = true;
    for (TAtrItem* d : dependents) CalcAtrItem(d);
}

void TAtr::AfterLoad(const Variant& ARecId) {}

namespace {
// Null, or for a string field the empty string (which is written as NULL).
bool NoValue(const TAtrItem* AAtrItem)
{
    const Variant& v = AAtrItem->Value();
    if (v.IsNull()) return true;
    return AAtrItem->Fld->FldType == ftString && v.Type() == VarType::String && v.ToString().isEmpty();
}
}  // namespace

namespace {
// A not-null column left out of an insert is filled only by its default (of
// the column or of its domain, or an identity): false when the table has the
// column without any of them, so that the insert would be refused.
bool ColumnFilledByDatabase(const TFld* AFld)
{
    if (AFld->Def0) return true;
    auto q = NewIBSQL();
    q->SQL = QStringList{
        QStringLiteral("select iif(RF.RDB$DEFAULT_VALUE is null and F.RDB$DEFAULT_VALUE is null "
                       "and RF.RDB$IDENTITY_TYPE is null, 0, 1)"),
        QStringLiteral("from RDB$RELATION_FIELDS RF"),
        QStringLiteral("join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"),
        QStringLiteral("where RF.RDB$RELATION_NAME = :TBL and RF.RDB$FIELD_NAME = :FLD")};
    q->ParamByName(QStringLiteral("TBL")).SetAsString(AFld->Obj->Table.toUpper());
    q->ParamByName(QStringLiteral("FLD")).SetAsString(AFld->Field.toUpper());
    TIBSQLCloser closer{*q};
    q->ExecQuery();
    // A column the table does not have is not written at all.
    if (q->Eof()) return true;
    return q->Fields(0).AsInteger() != 0;
}
}  // namespace

void TAtr::CheckInsert()
{
    for (TFld* fld : *Obj->FldList) {
        if (!fld->NotNull) continue;
        TAtrItem* item = GetByFld(fld);
        const bool missing = item->ForInsert ? NoValue(item) : !fld->Virt && !ColumnFilledByDatabase(fld);
        if (!missing) continue;
        if (TAtrItem* link = LinkToDeletedRecord(*this))
            throw ECheckFldException::CreateFmtAtrItem(
                QStringLiteral("Запись объекта \"%s\" (поле \"%s\"), к которой относится запись объекта \"%s\", "
                               "больше не существует: её удалил другой пользователь. Запись не добавлена."),
                link, {link->Fld->FKObj->Capt, link->Fld->Capt, Obj->Capt});
        throw ECheckFldException::CreateFmtAtrItem(
            QStringLiteral("Невозможно добавить запись для объекта \"%s\", т.к. для поля \"%s\" не указано значение"),
            item, {Obj->Capt, fld->Capt});
    }
}

void TAtr::CheckUpdate()
{
    for (const auto& item : FItems) {
        if (!item->Modified || !item->Fld->NotNull) continue;
        if (NoValue(item.get()))
            throw ECheckFldException::CreateFmtAtrItem(
                QStringLiteral("Невозможно изменить запись для объекта \"%s\", т.к. для поля \"%s\" не указано значение"),
                item.get(), {Obj->Capt, item->Fld->Capt});
    }
}

void TAtr::DoAfterCommit()
{
    if (OnAfterCommit) OnAfterCommit(this);
}

void TAtr::SetRecId(const Variant& Value)
{
    InitFormulas(nullptr);
    if (MakeSelectSql(false)) {
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ParamByName(PKFld(Obj)->Field).SetAsInteger(Value.ToInt());
        IBSQL->ExecQuery();
        if (IBSQL->Eof()) throw Exception(NotFoundMessage(Obj, Value));
        std::vector<std::pair<TAtrItem*, QString>> stored;
        for (int i = 0; i < Count(); ++i) {
            TAtrItem* item = Items(i);
            if (item->Fld->Virt) continue;
            const Variant v = IBSQL->FieldByName(item->Fld->Field).AsVariant();
            item->InitValue(v, false);
            if (Stored(item)) stored.emplace_back(item, StoredForm(item->Fld, v));
        }
        FStored = std::move(stored);
    } else {
        FStored.clear();
    }
    FStoredAtCommit.reset();
    AfterLoad(Value);
    FRecId = Value;
    New = false;
    NewForEvent = false;
}

void TAtr::Post()
{
    if (New) {
        SetInsertValues();
        CheckInsert();
        MakeInsertSql();
        for (const auto& item : FItems)
            if (item->ForInsert) SetParam(item.get());
        {
            TIBSQLCloser closer{*IBSQL};
            IBSQL->ExecQuery();
        }
        KeepStoredAtCommit();
        FStored.clear();
        for (const auto& item : FItems)
            if (item->ForInsert && Stored(item.get())) RememberStored(item.get(), StoredForm(item->Fld, item->Value()));
        New = false;
        ClearModified();
        FRecId = GetByFld(PKFld(Obj))->Value();
    } else {
        CheckUpdate();
        if (!MakeUpdateSql()) return;
        for (const auto& item : FItems)
            if (item->ForUpdate()) SetParam(item.get());
        IBSQL->ParamByName(QStringLiteral("PKFIELD")).SetAsInteger(FRecId.ToInt());
        CheckNotChangedByOthers();
        {
            TIBSQLCloser closer{*IBSQL};
            IBSQL->ExecQuery();
            // An update that found no row saved nothing: say so instead of
            // letting the edit vanish.
            if (IBSQL->RowsAffected() == 0) throw Exception(NotFoundMessage(Obj, FRecId));
        }
        KeepStoredAtCommit();
        for (const auto& item : FItems)
            if (item->ForUpdate()) RememberStored(item.get(), StoredForm(item->Fld, item->Value()));
        ClearModified();
    }
}

void TAtr::RememberStored(TAtrItem* AAtrItem, const QString& AStored)
{
    for (auto& s : FStored)
        if (s.first == AAtrItem) {
            s.second = AStored;
            return;
        }
    FStored.emplace_back(AAtrItem, AStored);
}

// Read committed lets an update overwrite a change another user committed
// after this record was read, without a word. So before the update the row is
// locked (no other transaction can change it until ours ends) and compared
// with what this TAtr last read or wrote.
void TAtr::CheckNotChangedByOthers()
{
    if (FStored.empty()) return;
    if (!FCheckSql) FCheckSql = NewIBSQL();
    QString cols;
    for (const auto& s : FStored) AddStr(cols, s.first->Fld->Field);
    TFld* pk = PKFld(Obj);
    FCheckSql->SQL = QStringList{QStringLiteral("select"), cols, Format(QStringLiteral("from %s"), {Obj->Table}),
                                 QStringLiteral("where"), Format(QStringLiteral("%s = :%0:s"), {pk->Field}),
                                 QStringLiteral("with lock")};
    TIBSQLCloser closer{*FCheckSql};
    FCheckSql->ParamByName(pk->Field).SetAsInteger(FRecId.ToInt());
    try {
        FCheckSql->ExecQuery();
    } catch (const EIBError& E) {
        if (!E.LockConflict()) throw;
        throw Exception(Format(QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" сейчас изменяет другой пользователь. "
                                              "Изменения не сохранены; повторите сохранение позже."),
                               {Obj->Capt, FRecId.AsText()}));
    }
    if (FCheckSql->Eof()) throw Exception(NotFoundMessage(Obj, FRecId));
    for (const auto& s : FStored) {
        const QString now = StoredForm(s.first->Fld, FCheckSql->FieldByName(s.first->Fld->Field).AsVariant());
        if (now != s.second)
            throw Exception(Format(
                QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" изменена другим пользователем после того, "
                               "как вы её открыли (поле \"%s\"). Изменения не сохранены: закройте карточку "
                               "и откройте запись заново."),
                {Obj->Capt, FRecId.AsText(), s.first->Fld->Capt}));
    }
}

void TAtr::SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId)
{
    InitFormulas(AObjLink);
    ApplyDefaults(AObjLink, AParentId);
}

void TAtr::ApplyDefaults(TObjLink* AObjLink, const Variant& AParentId)
{
    for (const auto& item : FItems)
        if (Computed(item.get())) item->NeedCalc = true;
    for (const auto& item : FItems)
        if (item->Fld->Def0) item->InitValue(Variant(0), false);
    for (int i = 0; i < Count(); ++i) {
        TAtrItem* item = Items(i);
        if (Computed(item) && item->NeedCalc) CalcAtrItem(item);
    }
    if (AObjLink) GetByFld(AObjLink->ChildFld)->SetValue(AParentId);
    ClearModified();
}

// -------------------------------------------------------------- the rest

void TAtr::Commit()
{
    CommitRetaining();
    FUndo.clear();
    FStoredAtCommit.reset();
    try {
        DoAfterCommit();
    } catch (...) {
        NewForEvent = false;
        throw;
    }
    NewForEvent = false;
}

void TAtr::AddUndo(std::function<void()> AUndo)
{
    FUndo.push_back(std::move(AUndo));
}

void TAtr::UndoSince(size_t AMark)
{
    while (FUndo.size() > AMark) {
        std::function<void()> undo = std::move(FUndo.back());
        FUndo.pop_back();
        undo();
    }
}

void TAtr::UndoChanges()
{
    UndoSince(0);
    // The rollback took back what the posts wrote: the row holds again what
    // it held at the last commit.
    if (FStoredAtCommit) FStored = std::move(*FStoredAtCommit);
    FStoredAtCommit.reset();
}

void TAtr::KeepStoredAtCommit()
{
    if (!FStoredAtCommit) FStoredAtCommit = FStored;
}

void TAtr::TakeUndo(TAtr& AFrom)
{
    for (auto& u : AFrom.FUndo) FUndo.push_back(std::move(u));
    AFrom.FUndo.clear();
}

bool TAtr::Modified() const
{
    for (const auto& item : FItems)
        if (item->Modified) return true;
    return false;
}

void TAtr::ClearModified()
{
    for (const auto& item : FItems) item->Modified = false;
}

void TAtr::RefreshArgFlieds()
{
    if (!MakeSelectSql(true)) return;
    // A record that was never saved has no summing values to read yet.
    if (FRecId.IsEmptyOrNull()) return;
    {
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ParamByName(PKFld(Obj)->Field).SetAsInteger(FRecId.ToInt());
        IBSQL->ExecQuery();
        if (IBSQL->Eof()) throw Exception(NotFoundMessage(Obj, FRecId));
        for (int i = 0; i < Count(); ++i) {
            TAtrItem* item = Items(i);
            if (item->ForSelect() && item->Fld->AgrObjLink)
                item->InitValue(IBSQL->FieldByName(item->Fld->Field).AsVariant(), false);
        }
    }
    DebugMessage(QStringLiteral("Обновили суммирующие поля"));
}

// ---------------------------------------------------------------- formulas

void TAtr::InitFormulas(TObjLink* AObjLink)
{
    // 1. Items of formula fields and of the fields their formulas read.
    for (int f = 0; f < Obj->FldList->Count(); ++f) {
        TFld* fld = Obj->FldList->Items(f);
        if (fld->Formula->IsEmpty() || fld->FldType == ftFormula) continue;
        GetByFld(fld);
        WalkFormula(fld->Formula->FormulaItemRoot.get(), [this](TFormulaItem* ANode) {
            if (!ANode->Fld) return;
            GetByFld(HasPath(ANode) ? ANode->Path->Items(0) : ANode->Fld);
        });
    }

    // 2. Parent-key formulas: resolved through the link of the new record to
    // its parent, otherwise the field is an ordinary one here.
    for (int i = 0; i < Count(); ++i) {
        TAtrItem* item = Items(i);
        TFormulaItem* root = item->Formula->FormulaItemRoot.get();
        if (!root || root->Func != ffParId || !Computed(item)) continue;
        if (!AObjLink) {
            item->Formula->Clear();
            continue;
        }
        TObjLink* link = nullptr;
        for (TObjLink* l : *AObjLink->ParentObj->ParentList)
            if (l->ParentObj == item->Fld->FKObj && l->Det && l->Main) {
                link = l;
                break;
            }
        if (!link) {
            item->Formula->Clear();
            continue;
        }
        root->Func = ffNone;
        root->Fld = link->ChildFld;
        root->PathHave = true;
        root->Path->Add(AObjLink->ChildFld);
    }

    // 3. Dependencies: who reads whom, and the values read through paths.
    for (int i = 0; i < Count(); ++i) {
        TAtrItem* item = Items(i);
        if (!Computed(item)) continue;
        WalkFormula(item->Formula->FormulaItemRoot.get(), [this, item](TFormulaItem* ANode) {
            if (!ANode->Fld) return;
            const bool path = HasPath(ANode);
            TAtrItem* source = GetByFld(path ? ANode->Path->Items(0) : ANode->Fld);
            if (path) source->PathList->AddPath(ANode);
            auto& deps = source->FormulaAtrItemList;
            if (std::find(deps.begin(), deps.end(), item) == deps.end()) deps.push_back(item);
        });
    }

    FindCycles();
}

// An item that depends on itself, directly or through other formulas, would
// recalculate without end; such items are noted with the chain that closes
// the circle, and their calculation stops with that message.
void TAtr::FindCycles()
{
    FCycles.clear();
    for (const auto& start : FItems) {
        // Breadth-first from the dependents of start, back to start.
        QHash<TAtrItem*, TAtrItem*> cameFrom;
        std::deque<TAtrItem*> queue;
        TAtrItem* closing = nullptr;
        for (TAtrItem* d : start->FormulaAtrItemList) {
            if (d == start.get()) {
                closing = start.get();
                break;
            }
            if (!cameFrom.contains(d)) {
                cameFrom.insert(d, start.get());
                queue.push_back(d);
            }
        }
        while (!closing && !queue.empty()) {
            TAtrItem* x = queue.front();
            queue.pop_front();
            for (TAtrItem* d : x->FormulaAtrItemList) {
                if (d == start.get()) {
                    closing = x;
                    break;
                }
                if (!cameFrom.contains(d)) {
                    cameFrom.insert(d, x);
                    queue.push_back(d);
                }
            }
        }
        if (!closing) continue;
        QStringList chain;
        chain << start->Fld->Capt;
        for (TAtrItem* x = closing; x != start.get(); x = cameFrom.value(x)) chain.insert(1, x->Fld->Capt);
        chain << start->Fld->Capt;
        // The chain runs in the direction of the values: from start through
        // its dependents back to start.
        FCycles.push_back({start.get(), Format(QStringLiteral("Формула поля \"%s\" зависит от значения самого поля: %s"),
                                               {start->Fld->Capt, chain.join(QStringLiteral(" → "))})});
    }
}

void TAtr::CalcAtrItem(TAtrItem* AAtrItem)
{
    for (const TCycle& c : FCycles)
        if (c.AtrItem == AAtrItem) throw Exception(c.Message);
    AAtrItem->NeedCalc = false;
    if (!Computed(AAtrItem)) return;
    Variant value = CalcItem(AAtrItem->Formula->FormulaItemRoot.get());
    AAtrItem->SetValue(value);
}

namespace {
[[noreturn]] void NoOperand(TFormulaFunc AFunc, int AIndex)
{
    throw Exception(Format(QStringLiteral("CalcItem: У функции с кодом \"%d\" нет аргумента номер %d"),
                           {int(AFunc), AIndex + 1}));
}
}  // namespace

Variant TAtr::CalcItem(TFormulaItem* AFormulaItem)
{
    TFormulaItem* n = AFormulaItem;
    if (n->Func != ffNone) {
        auto operand = [&](int AIndex) {
            if (AIndex >= n->Count()) NoOperand(n->Func, AIndex);
            return CalcItem(n->Items(AIndex));
        };
        switch (n->Func) {
        case ffAdd:
        case ffDed:
        case ffMul:
        case ffDiv: {
            Variant r = operand(0);
            for (int i = 1; i < n->Count(); ++i) {
                Variant v = CalcItem(n->Items(i));
                switch (n->Func) {
                case ffAdd: r = r + v; break;
                case ffDed: r = r - v; break;
                case ffMul: r = r * v; break;
                default: r = r / v; break;
                }
            }
            return r;
        }
        case ffRate: {
            Variant date = operand(1);
            Variant curr = operand(0);
            return FCurrRateTable->GetRate(curr, date);
        }
        case ffCurD:
            return Variant::FromDate(Date());
        case ffCurU:
            return Variant(UserId);
        default:
            throw Exception(
                Format(QStringLiteral("CalcItem: Функция с кодом \"%d\" не известна системе"), {int(n->Func)}));
        }
    }
    if (n->Fld) {
        const bool path = HasPath(n);
        TAtrItem* source = GetByFld(path ? n->Path->Items(0) : n->Fld);
        if (source->NeedCalc) CalcAtrItem(source);
        return path ? source->PathList->GetValue(n) : source->Value();
    }
    return n->Value;
}
