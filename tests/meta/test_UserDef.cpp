/*
 * Checks, for each of three definition kinds, which row TUserDefLoader loads for a user's current
 * definition, a definition by id and one by name, in normal and developer mode, and which message
 * it raises when nothing matches. TDefs inserts four rows per kind and links one of them to one
 * user as personal. The loader gets a callback that runs its prepared query and copies the key
 * column of the first row into read. Each case resets read to -1, so a case that finds nothing
 * must leave it untouched.
 */
#include "CatalogFixture.h"
#include "ErrorOf.h"
#include "core/IBX.h"
#include "meta/Obj.h"
#include "meta/UserDef.h"

#include <gtest/gtest.h>

namespace {

class UserDefTest : public ::testing::Test {
protected:
    // DevMode is a global that the cases change; clearing it here keeps later tests in normal
    // mode.
    ~UserDefTest() override { DevMode = false; }

    TTestSession S;
    TCatalogFixture C{S};
};

// Definitions of one kind for two objects, inserted so that the database's
// own row order never gives the right answer in both modes.
struct TDefs {
    const TUserDefKind& Kind;
    // Ids of the inserted rows by role; a case picks one through a pointer to member.
    int DevDefault, UserDefault, Personal, OtherObjDefault;

    TDefs(TCatalogFixture& C, const TUserDefKind& AKind, int AObj, int AOtherObj, int AUser)
        : Kind(AKind)
    {
        // Both defaults are called Main and differ only in the developer column, so the loader
        // must filter on it. In normal mode the expected row is the second inserted, in developer
        // mode the first.
        DevDefault = Add(C, AObj, true, QStringLiteral("Main"), 1);
        UserDefault = Add(C, AObj, true, QStringLiteral("Main"), 0);
        // Not a default, with an apostrophe in its name, so a lookup by name must quote it; it
        // becomes personal only through the user-table row below.
        Personal = Add(C, AObj, false, QStringLiteral("Д'Артаньян"), 0);
        // Same name and flags on another object, so a missing owner filter shows. Its id times
        // 1000 also makes the id of the no-such-id case.
        OtherObjDefault = Add(C, AOtherObj, true, QStringLiteral("Main"), 0);
        // Links the personal row to AUser in the kind's user table; the key comes from the
        // generator named after that table.
        C.S.Exec(QStringLiteral("insert into %1 (%1_ID, USR_ID, %2) values (gen_id(%1_ID, 1), %3, %4)")
                     .arg(Kind.UserTable, Kind.KeyColumn)
                     .arg(AUser)
                     .arg(Personal));
    }

    // Inserts one definition with a generated key and a caption built from the table name and that
    // key, and answers the key.
    int Add(TCatalogFixture& C, int AObj, bool ADefault, const QString& AName, int ADev)
    {
        const int id = GenId(Kind.KeyColumn);
        C.S.Exec(QStringLiteral("insert into %1 (%2, %1_CAPT, %3, %4, OBJ_ID, %5) values (%6, %7, %8, %9, %10, %11)")
                     .arg(Kind.Table, Kind.KeyColumn, Kind.DefaultColumn, Kind.NameColumn, Kind.DevColumn)
                     .arg(id)
                     .arg(TCatalogFixture::Lit(Kind.Table + QString::number(id)))
                     .arg(ADefault ? 1 : 0)
                     .arg(TCatalogFixture::Lit(AName))
                     .arg(AObj)
                     .arg(ADev));
        return id;
    }
};

enum TWay { wCurrent, wById, wByName };

TEST_F(UserDefTest, FourWaysAndMessagesForEveryKind)
{
    const int deal = C.AddObj(QStringLiteral("XDEAL"), QStringLiteral("Сделки"));
    const int client = C.AddObj(QStringLiteral("XCLIENT"), QStringLiteral("Клиенты"));
    const int bare = C.AddObj(QStringLiteral("XBARE"), QStringLiteral("Без определений"));
    const int anna = C.AddUsr(QStringLiteral("anna"));
    const int carl = C.AddUsr(QStringLiteral("carl"));
    TDefs tbl(C, TUserDefKind::TableView(), deal, client, anna);
    TDefs card(C, TUserDefKind::Card(), deal, client, anna);
    TDefs det(C, TUserDefKind::DetBook(), deal, client, anna);
    LoadObjList();
    TObj* dealObj = ObjList->GetObjById(deal);
    TObj* bareObj = ObjList->GetObjById(bare);

    struct Case {
        const char* What;
        TWay Way;
        TObj* Obj;        // the owner (by id: none)
        int UserOrId;     // the user, or the id for wById
        QString Name;     // for wByName
        bool Dev;
        int TDefs::*Expected;  // none: nothing found
        QString Message;       // raised when nothing is found; "%s" is the kind's object text
    };
    const Case cases[] = {
        {"personal wins in normal mode", wCurrent, dealObj, anna, {}, false, &TDefs::Personal, {}},
        {"personal wins in developer mode", wCurrent, dealObj, anna, {}, true, &TDefs::Personal, {}},
        {"no personal: non-developer default", wCurrent, dealObj, carl, {}, false, &TDefs::UserDefault, {}},
        {"no personal, developer mode: developer default", wCurrent, dealObj, carl, {}, true, &TDefs::DevDefault, {}},
        {"by name, normal mode", wByName, dealObj, 0, QStringLiteral("Main"), false, &TDefs::UserDefault, {}},
        {"by name, developer mode", wByName, dealObj, 0, QStringLiteral("Main"), true, &TDefs::DevDefault, {}},
        {"by a name with a quote", wByName, dealObj, 0, QStringLiteral("Д'Артаньян"), false, &TDefs::Personal, {}},
        {"an object with none", wCurrent, bareObj, carl, {}, false, nullptr, QStringLiteral("obj")},
        {"no such name", wByName, dealObj, 0, QStringLiteral("Нет такого"), false, nullptr, QStringLiteral("obj")},
        {"no such id", wById, nullptr, 0, {}, false, nullptr, QStringLiteral("plain")},
    };
    for (TDefs* defs : {&tbl, &card, &det}) {
        const TUserDefKind& kind = defs->Kind;
        std::unique_ptr<TIBSQL> sql = NewIBSQL();
        int read = 0;
        // Runs the query the loader prepared and answers false when it gives no row; otherwise it
        // stores the key in read. The closer closes the query on either return.
        TUserDefLoader loader(kind, *sql, [&] {
            TIBSQLCloser closer{*sql};
            sql->ExecQuery();
            if (sql->Eof()) return false;
            read = sql->FieldByName(kind.KeyColumn).AsInteger();
            return true;
        });
        for (const Case& c : cases) {
            SCOPED_TRACE((kind.Table + QStringLiteral(": ") + QString::fromUtf8(c.What)).toStdString());
            DevMode = c.Dev;
            const TUserDefOwner owner{QStringLiteral("OBJ_ID"), c.Obj ? c.Obj->Id : 0, c.Obj};
            // Only wById uses an id: the expected row's id, or, when nothing should be found, the
            // other object's default times 1000 (7 gives 7000).
            const int id = c.Way == wById ? (c.Expected ? defs->*c.Expected : defs->OtherObjDefault * 1000) : 0;
            auto load = [&](bool ARaise) {
                switch (c.Way) {
                case wCurrent: return loader.LoadCurrent(owner, c.UserOrId, ARaise);
                case wById: return loader.LoadById(id, ARaise);
                case wByName: return loader.LoadByName(owner, c.Name, ARaise);
                }
                return false;
            };
            // Reset, so a not-found case can show that the callback never stored a key.
            read = -1;
            if (c.Expected) {
                EXPECT_TRUE(load(true));
                EXPECT_EQ(read, defs->*c.Expected);
                continue;
            }
            // Not-found is checked twice: quietly with ARaise false, then with ARaise true for the
            // message.
            EXPECT_FALSE(load(false));
            EXPECT_EQ(read, -1);
            // Cases with an owner expect the kind's per-object text with %s replaced by the
            // object's caption; the by-id case expects the plain text.
            const QString expected = c.Message == QLatin1String("obj")
                                         ? QString(kind.NotFoundForObjText).replace(QStringLiteral("%s"), c.Obj->Capt)
                                         : kind.NotFoundText;
            EXPECT_EQ(ErrorOf([&] { load(true); }), expected);
        }
    }
    // The texts the user reads, one per kind and owner.
    EXPECT_EQ(TUserDefKind::TableView().NotFoundText, QStringLiteral("Таблица не найдена"));
    EXPECT_EQ(TUserDefKind::Card().NotFoundText, QStringLiteral("Карточка не найдена"));
    EXPECT_EQ(TUserDefKind::DetBook().NotFoundText, QStringLiteral("Набор деталей не найден"));
    // One per-object message written out in full, showing the caption set in quotes inside it.
    EXPECT_EQ(ErrorOf([&] {
                  std::unique_ptr<TIBSQL> sql = NewIBSQL();
                  TUserDefLoader(TUserDefKind::DetBook(), *sql, [] { return false; })
                      .LoadCurrent({QStringLiteral("OBJ_ID"), bare, bareObj}, carl, true);
              }),
              QStringLiteral("Для объекта \"Без определений\" набор деталей не создан"));
}

}  // namespace
