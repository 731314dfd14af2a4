/*
 * Loads a detail set, meaning one DETBOOK row and the child links listed for it in DETDEP, into a
 * list of links owned by the parent object's ChildList. A load call builds a TUserDefLoader over
 * the same query object and calls ReadFound once it has a matching set. ReadFound fills the header
 * fields and then LoadLinks refills the list. Add, Clear and IndexOf work on the list in memory
 * only.
 */
#include "DetBook.h"

#include "app/func.h"
#include "meta/UserDef.h"

TDetBook::TDetBook() : IBSQL(NewIBSQL()) {}

TDetBook::~TDetBook() = default;

// Compares pointers, not ids, and returns the first position, because Add accepts the same link
// twice. Returns -1 when the link is absent.
int TDetBook::IndexOf(const TObjLink* AObjLink) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i] == AObjLink) return i;
    return -1;
}

// Runs the query the loader has already prepared. Every column is read into locals before any
// member is set, so a failed read leaves the set's previous state in place.
bool TDetBook::ReadFound()
{
    {
        // The closer's scope ends before LoadLinks, because LoadLinks replaces the SQL of this
        // same query object and runs it again.
        TIBSQLCloser closer{*IBSQL};
        IBSQL->ExecQuery();
        if (IBSQL->Eof()) return false;
        const int id = IBSQL->FieldByName(QStringLiteral("DETBOOK_ID")).AsInteger();
        const QString capt = IBSQL->FieldByName(QStringLiteral("DETBOOK_CAPT")).AsString();
        const bool def = IBSQL->FieldByName(QStringLiteral("DETBOOK_DEFAULT")).AsInteger() == 1;
        const QString name = IBSQL->FieldByName(QStringLiteral("DETBOOK_NAME")).AsString();
        const bool dev = IBSQL->FieldByName(QStringLiteral("DETBOOK_DEV")).AsInteger() == 1;
        TObj* obj = ObjList->GetObjById(IBSQL->FieldByName(QStringLiteral("OBJ_ID")).AsInteger());
        Id = id;
        Capt = capt;
        Default = def;
        Name = name;
        Dev = dev;
        Obj = obj;
    }
    LoadLinks();
    return true;
}

void TDetBook::LoadLinks()
{
    // The order of the tabs is the order of the rows: ordered by their key,
    // so that it stays the order in which the links were added to the set.
    IBSQL->SQL = QStringList{QStringLiteral("select *"), QStringLiteral("from DETDEP D"),
                             QStringLiteral("where D.DETBOOK_ID = ") + QString::number(Id),
                             QStringLiteral("order by D.DETDEP_ID")};
    // A set loaded again replaces its links instead of listing them twice.
    FItems.clear();
    // If a DEP_ID has no link in the parent's ChildList, the exception leaves the list holding the
    // links read before that row.
    TIBSQLCloser closer{*IBSQL};
    IBSQL->ExecQuery();
    while (!IBSQL->Eof()) {
        const int depId = IBSQL->FieldByName(QStringLiteral("DEP_ID")).AsInteger();
        // Obj is dereferenced, so ReadFound must have resolved a parent object first.
        TObjLink* link = Obj->ChildList->GetById(depId);
        if (!link)
            throw Exception(Format(
                QStringLiteral("TDetBook.Load: Для объекта \"%s\" в наборе деталей (%d) не найдена деталь с кодом %d"),
                {Obj->Capt, Id, depId}));
        FItems.push_back(link);
        IBSQL->Next();
    }
}

// A new loader is built on each call and shares this object's query. Its callback reports whether
// a set was read.
TUserDefLoader TDetBook::Loader()
{
    return TUserDefLoader(TUserDefKind::DetBook(), *IBSQL, [this] { return ReadFound(); });
}

bool TDetBook::LoadCurrent(TObj* AObj, int AUserId)
{
    // The set is looked up by the parent's OBJ_ID, so AObj must not be null.
    return Loader().LoadCurrent({QStringLiteral("OBJ_ID"), AObj->Id, AObj}, AUserId, RaiseLoad);
}

bool TDetBook::LoadById(int AId)
{
    return Loader().LoadById(AId, RaiseLoad);
}

bool TDetBook::LoadByName(TObj* AObj, const QString& AName)
{
    return Loader().LoadByName({QStringLiteral("OBJ_ID"), AObj->Id, AObj}, AName, RaiseLoad);
}
