// Deleting objects, fields and links in the configurator: system items are
// refused outside developer mode before anything is asked; a deletion takes
// the schema objects and the catalogue items in memory with it; a deletion
// that fails leaves database, memory and list as they were.
#include "ConfigFixture.h"

#include <QMessageBox>

namespace {

// True when a link of AList has AChildFld as its child field; a link field must be registered both
// in the parent's child links and in the child's parent links.
bool HasLink(TObjLinkList* AList, TFld* AChildFld)
{
    for (TObjLink* l : *AList)
        if (l->ChildFld == AChildFld) return true;
    return false;
}

}  // namespace

TEST_F(ConfigItemsTest, SystemItemsAreRefusedOutsideDeveloperMode)
{
    TObj* curr = Obj("CURR");
    TObjLink* rates = curr->ChildList->GetByChiObjTable(QStringLiteral("CURRATE"));
    // Object, field and link must all be system items, or the refusals below would prove nothing.
    ASSERT_TRUE(curr->Sys && Fld("CURR", "CURR_CODE")->Sys && rates && rates->Sys);
    const QStringList db = DatabaseState();
    const QStringList memory = CatalogueState();
    // Focusing CURR fills its field and child-link lists, so the other two cases can be focused in
    // them.
    Focus(Conf->ObjGrid(), curr->Id);
    struct TCase {
        TWinTbl* Grid;
        int Id;
        QString Message;
    } cases[] = {
        {Conf->ObjGrid(), curr->Id, QStringLiteral("Системный объект удалить нельзя")},
        {Conf->FldGrid(), Fld("CURR", "CURR_CODE")->Id, QStringLiteral("Системное поле удалить нельзя")},
        {Conf->ChildLinkGrid(), rates->Id, QStringLiteral("Системную связь удалить нельзя")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        Focus(c.Grid, c.Id);
        // The row count before the attempt, to show the refused deletion leaves the list as it
        // was.
        const int rows = Rows(c.Grid);
        // Refused before any question: no message box is waited for.
        EXPECT_EQ(ErrorOf([&] { c.Grid->DeleteClick(); }), c.Message);
        EXPECT_EQ(Rows(c.Grid), rows);
    }
    EXPECT_EQ(DatabaseState(), db);
    EXPECT_EQ(CatalogueState(), memory);

    // In developer mode the usual question comes; "No" keeps everything.
    DevMode = true;
    for (const TCase& c : cases) {
        Focus(c.Grid, c.Id);
        QString question;
        // The script answers the question box with No and stores its text in question.
        TModalScript script({AnswerBox(QMessageBox::No, &question)});
        c.Grid->DeleteClick();
        ASSERT_TRUE(script.Wait());
        EXPECT_EQ(question, QStringLiteral("Удалить запись?"));
    }
    EXPECT_EQ(DatabaseState(), db);
    EXPECT_EQ(CatalogueState(), memory);
}

TEST_F(ConfigItemsTest, AFailedDeletionLeavesDatabaseMemoryAndListUnchanged)
{
    // The currency's table is referenced by the rates: the server refuses the drop.
    DevMode = true;
    TObj* curr = Obj("CURR");
    const int objects = Rows(Conf->ObjGrid());
    const QStringList db = DatabaseState();
    const QStringList memory = CatalogueState();
    Focus(Conf->ObjGrid(), curr->Id);
    // Yes lets the deletion go on to the server, where the drop fails.
    TModalScript script({AnswerBox(QMessageBox::Yes)});
    EXPECT_FALSE(ErrorOf([&] { Conf->ObjGrid()->DeleteClick(); }).isEmpty());
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(DatabaseState(), db);
    EXPECT_EQ(CatalogueState(), memory);
    // The object list keeps its rows and its focus on CURR after the failure.
    EXPECT_EQ(Rows(Conf->ObjGrid()), objects);
    EXPECT_EQ(Conf->ObjGrid()->CurrentObj, curr);

    // A field whose catalogue row cannot be deleted: the dropped column comes back.
    const int sklad = NewObject(QStringLiteral("SKLAD"), QStringLiteral("Склад"), QStringLiteral("Склады"));
    Focus(Conf->ObjGrid(), sklad);
    // A string field of size 100, so its column exists in the new table before the deletion is
    // tried.
    const int addr = NewField(QStringLiteral("SKLAD_ADDR"), QStringLiteral("Адрес"), ftString, 100);
    Focus(Conf->FldGrid(), addr);
    const int fields = Rows(Conf->FldGrid());
    const QStringList db2 = DatabaseState();
    const QStringList memory2 = CatalogueState();
    {
        // TFailAt makes the step with this SQL fail and sets Hit when it is reached; the expected
        // message below names that step.
        TFailAt fail(QStringLiteral("delete from FLD"));
        TModalScript yes({AnswerBox(QMessageBox::Yes)});
        EXPECT_EQ(ErrorOf([&] { Conf->FldGrid()->DeleteClick(); }), QStringLiteral("сбой на шаге: delete from FLD"));
        ASSERT_TRUE(yes.Wait());
        EXPECT_TRUE(fail.Hit);
    }
    // The snapshots taken before the attempt still match: the database, the catalogue in memory
    // and the field list.
    EXPECT_EQ(DatabaseState(), db2);
    EXPECT_EQ(CatalogueState(), memory2);
    EXPECT_EQ(Rows(Conf->FldGrid()), fields);
}

TEST_F(ConfigItemsTest, DeletingALinkFieldTakesItsLinkFromBothObjects)
{
    TObj* client = Obj("CLIENT");
    const int sklad = NewObject(QStringLiteral("SKLAD"), QStringLiteral("Склад"), QStringLiteral("Склады"));
    Focus(Conf->ObjGrid(), sklad);
    // A foreign-key field to CLIENT creates a link registered both among CLIENT's child links and
    // SKLAD's parent links.
    const int fk = NewField(QStringLiteral("CLIENT_ID"), QStringLiteral("Клиент"), ftFK, 0, client);
    TFld* fld = ObjList->GetFldById(fk);
    ASSERT_NE(fld, nullptr);
    ASSERT_TRUE(HasLink(client->ChildList.get(), fld));
    ASSERT_TRUE(HasLink(ObjList->GetObjById(sklad)->ParentList.get(), fld));

    Focus(Conf->FldGrid(), fk);
    const int rows = Rows(Conf->FldGrid());
    TModalScript yes({AnswerBox(QMessageBox::Yes)});
    Conf->FldGrid()->DeleteClick();
    ASSERT_TRUE(yes.Wait());
    TObj* obj = ObjList->GetObjById(sklad);
    EXPECT_EQ(obj->FldList->GetFldById(fk), nullptr);
    // Every remaining child link of CLIENT must have a child object other than SKLAD.
    for (TObjLink* l : *client->ChildList) EXPECT_NE(l->ChildFld->Obj, obj) << "left in the parent's child links";
    EXPECT_EQ(obj->ParentList->Count(), 0);
    EXPECT_EQ(Rows(Conf->FldGrid()), rows - 1);
    // The column is gone from the server's system table of table columns, and no foreign key
    // constraint is left on SKLAD.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'SKLAD' "
                                   "and RDB$FIELD_NAME = 'CLIENT_ID'")),
              0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$RELATION_NAME = 'SKLAD' "
                                   "and RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")),
              0);
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from DEP D join FLD F on F.FLD_ID = D.FLD_ID_CHI "
                                            "where F.OBJ_ID = %1").arg(sklad)),
              0);
}

TEST_F(ConfigItemsTest, DeletingAChildLinkTakesItsFieldFromTheChildObject)
{
    TObj* client = Obj("CLIENT");
    const int sklad = NewObject(QStringLiteral("SKLAD"), QStringLiteral("Склад"), QStringLiteral("Склады"));
    Focus(Conf->ObjGrid(), client->Id);
    // With CLIENT focused, the child link creates the CLIENT_ID column in SKLAD as well as the DEP
    // row.
    const int link = NewChildLink(ObjList->GetObjById(sklad), QStringLiteral("CLIENT_ID"), QStringLiteral("Склады клиента"),
                                  QStringLiteral("ClientSklad"));
    TObj* obj = ObjList->GetObjById(sklad);
    ASSERT_NE(obj->FldList->GetFldByFldName(QStringLiteral("CLIENT_ID")), nullptr);
    ASSERT_NE(client->ChildList->GetById(link), nullptr);

    Focus(Conf->ChildLinkGrid(), link);
    TModalScript yes({AnswerBox(QMessageBox::Yes)});
    Conf->ChildLinkGrid()->DeleteClick();
    ASSERT_TRUE(yes.Wait());
    // The link's field, the link itself and SKLAD's only parent link are all gone from memory, its
    // DEP row is gone, and so is the column.
    EXPECT_EQ(obj->FldList->GetFldByFldName(QStringLiteral("CLIENT_ID")), nullptr);
    EXPECT_EQ(client->ChildList->GetById(link), nullptr);
    EXPECT_EQ(obj->ParentList->Count(), 0);
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from DEP where DEP_ID = %1").arg(link)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'SKLAD' "
                                   "and RDB$FIELD_NAME = 'CLIENT_ID'")),
              0);
}

TEST_F(ConfigItemsTest, DeletingAnObjectTakesItsTableAndItsLinksToOthers)
{
    TObj* client = Obj("CLIENT");
    const int clientLinks = client->ChildList->Count();
    // The snapshot is taken before SKLAD exists, so after the deletion the database must match it
    // as if SKLAD had never been made.
    const QStringList db = DatabaseState();
    const int sklad = NewObject(QStringLiteral("SKLAD"), QStringLiteral("Склад"), QStringLiteral("Склады"));
    Focus(Conf->ObjGrid(), sklad);
    NewField(QStringLiteral("CLIENT_ID"), QStringLiteral("Клиент"), ftFK, 0, client);
    NewField(QStringLiteral("SKLAD_ADDR"), QStringLiteral("Адрес"), ftString, 100);
    // Only the foreign-key field adds a link to CLIENT; the string field adds none.
    EXPECT_EQ(client->ChildList->Count(), clientLinks + 1);

    const int objects = Rows(Conf->ObjGrid());
    Focus(Conf->ObjGrid(), sklad);
    TModalScript yes({AnswerBox(QMessageBox::Yes)});
    Conf->ObjGrid()->DeleteClick();
    ASSERT_TRUE(yes.Wait());
    // No object with SKLAD's id remains in the catalogue in memory.
    for (TObj* o : *ObjList) EXPECT_NE(o->Id, sklad);
    EXPECT_EQ(client->ChildList->Count(), clientLinks);
    EXPECT_EQ(Rows(Conf->ObjGrid()), objects - 1);
    EXPECT_EQ(DatabaseState(), db) << "no trace of the object";
}
