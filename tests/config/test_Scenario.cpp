// A new object built end to end in the configurator without SQL: the object
// "Склады" with a string field and a link to the clients, a table view, a
// card laid out in the designer, the link in the clients' detail set; then
// used as data after logging in again; then taken apart until neither
// Firebird's system tables nor the catalogue tables hold a trace of it, and
// the catalogue check finds nothing.
#include "ConfigFixture.h"

#include "DbCheck.h"
#include "cards/WinDetTbl.h"
#include "config/WinCardConf.h"
#include "config/WinDetCheckList.h"
#include "config/WinTree.h"

#include <QMessageBox>
#include <QTreeWidget>

namespace {

// Ticks the top-level columns of AFlds in a column tree editor and saves.
void TickAndSave(TWinTree* ATree, const std::vector<TFld*>& AFlds)
{
    for (int i = 0; i < ATree->Tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = ATree->Tree()->topLevelItem(i);
        if (std::find(AFlds.begin(), AFlds.end(), ATree->NodeFld(node)) != AFlds.end())
            node->setCheckState(0, Qt::Checked);
    }
    ATree->Save();
}

void DeleteFocused(TWinTbl* AGrid)
{
    TModalScript yes({AnswerBox(QMessageBox::Yes)});
    AGrid->DeleteClick();
    ASSERT_TRUE(yes.Wait());
}

}  // namespace

TEST_F(ConfigItemsTest, ANewObjectIsBuiltUsedAndTakenApartWithoutATrace)
{
    const QStringList dbBefore = DatabaseState();
    TObj* client = Obj("CLIENT");

    // The object and its address.
    const int sklad = NewObject(QStringLiteral("SKLAD"), QStringLiteral("Склад"), QStringLiteral("Склады"));
    Focus(Conf->ObjGrid(), sklad);
    const int treeBefore = Conf->ColumnTree()->Tree()->topLevelItemCount();
    const int addrId = NewField(QStringLiteral("SKLAD_ADDR"), QStringLiteral("Адрес"), ftString, 100);
    EXPECT_EQ(Conf->ColumnTree()->Tree()->topLevelItemCount(), treeBefore + 1) << "the column tree follows the fields";

    // The link from the clients' side, as a detail link.
    Focus(Conf->ObjGrid(), client->Id);
    const int linkId = NewChildLink(ObjList->GetObjById(sklad), QStringLiteral("CLIENT_ID"), QStringLiteral("Клиент"),
                                    QStringLiteral("ClientSklad"));
    TObjLink* link = client->ChildList->GetById(linkId);
    ASSERT_NE(link, nullptr);
    TFld* addr = ObjList->GetFldById(addrId);
    TFld* clientFld = link->ChildFld;
    const int clientFldId = clientFld->Id;

    // The link's own view (the client card's tab lists through it).
    Focus(Conf->ChildLinkGrid(), linkId);
    {
        auto card = NewCard(Conf->ChildTblGrid());
        Put(*card, "TBL_CAPT", QStringLiteral("Склады клиента"));
        Put(*card, "TBL_NAME", QStringLiteral("Default"));
        Put(*card, "TBL_DEFAULT", true);
        Ok(Conf->ChildTblGrid(), *card);
        Focus(Conf->ChildTblGrid(), card->WinAtr->Atr->RecId().ToInt());
        TickAndSave(Conf->ChildColumnTree(), {addr});
    }
    // The clients' detail set gets the link.
    const int detBook = Count(QStringLiteral("select min(DETBOOK_ID) from DETBOOK where OBJ_ID = %1").arg(client->Id));
    Focus(Conf->DetBookGrid(), detBook);
    int item = -1;
    for (int i = 0; i < Conf->DetCheckList()->Count(); ++i)
        if (Conf->DetCheckList()->Items(i)->ObjLink == link) item = i;
    ASSERT_GE(item, 0) << "the new detail link is offered at once";
    Conf->DetCheckList()->SetChecked(item, true);
    Conf->DetCheckList()->SaveDetDeps();

    // The object's view with both columns and its card from the designer.
    Focus(Conf->ObjGrid(), sklad);
    {
        auto card = NewCard(Conf->TblGrid());
        Put(*card, "TBL_CAPT", QStringLiteral("Склады"));
        Put(*card, "TBL_NAME", QStringLiteral("Default"));
        Put(*card, "TBL_DEFAULT", true);
        Ok(Conf->TblGrid(), *card);
        Focus(Conf->TblGrid(), card->WinAtr->Atr->RecId().ToInt());
        TickAndSave(Conf->ColumnTree(), {addr, clientFld});
    }
    {
        auto card = NewCard(Conf->CardGrid());
        Put(*card, "CARD_CAPT", QStringLiteral("Склад"));
        Put(*card, "CARD_NAME", QStringLiteral("Default"));
        Put(*card, "CARD_DEFAULT", true);
        Ok(Conf->CardGrid(), *card);
        Focus(Conf->CardGrid(), card->WinAtr->Atr->RecId().ToInt());
        TWinCardConf* designer = Conf->CardDesigner();
        for (TFld* f : {addr, clientFld}) {
            designer->Tree()->setCurrentItem(designer->Tree()->topLevelItem(0));
            designer->AddField(f);
        }
        designer->DoSave();
    }
    EXPECT_TRUE(CheckCatalogue(IBDatabase, IBTransaction, TDbCheckOptions{.Sales = true}).isEmpty());

    // Logging in again: the data of the new object through its view and card.
    Conf.reset();
    FreeObjList();
    LoadObjList();
    TObj* obj = ObjList->GetObjByTable(QStringLiteral("SKLAD"));
    client = Obj("CLIENT");
    const int clientId = Count(QStringLiteral("select min(CLIENT_ID) from CLIENT"));
    QWidget host;
    auto dataGrid = std::make_unique<TWinTbl>(&host, &host);
    TWinTbl& data = *dataGrid;
    data.InitByUser(obj, nullptr, UserId, true);
    data.CreateSQL();
    data.Open();
    {
        auto card = NewCard(&data);
        EXPECT_NE(card->WinAtr->GetWinCtrlByFldName(QStringLiteral("SKLAD_ADDR")), nullptr) << "laid out in the designer";
        Put(*card, "SKLAD_ADDR", QStringLiteral("Тверская, 1"));
        Put(*card, "CLIENT_ID", clientId);
        card->OkClick(nullptr);
    }
    ASSERT_EQ(Rows(&data), 1);
    EXPECT_EQ(data.CellText(0, 1), QStringLiteral("Тверская, 1"));
    {
        TWinCard card(&host, nullptr, nullptr);
        card.InitByUser(client, UserId);
        card.SetRecId(clientId);
        ASSERT_NE(card.WinDetBook, nullptr);
        TWinTbl* tab = nullptr;
        for (const auto& d : *card.WinDetBook)
            if (auto* t = dynamic_cast<TWinDetTbl*>(d.get()); t && t->WinTbl && t->WinTbl->Tbl->ObjLink &&
                                                               t->WinTbl->Tbl->ObjLink->Name == QStringLiteral("ClientSklad"))
                tab = t->WinTbl.get();
        ASSERT_NE(tab, nullptr) << "the client's card has the warehouses' tab";
        ASSERT_EQ(Rows(tab), 1);
        EXPECT_EQ(tab->CellText(0, 1), QStringLiteral("Тверская, 1"));
    }
    // The document of the object is closed before its table can go.
    dataGrid.reset();

    // Taken apart in the configurator. A field still shown in a view is
    // refused with a clear message and nothing changes.
    Conf = std::make_unique<TConfig>(Area.get());
    Focus(Conf->ObjGrid(), obj->Id);
    Focus(Conf->FldGrid(), obj->FldList->GetFldByFldName(QStringLiteral("SKLAD_ADDR"))->Id);
    {
        const QStringList db = DatabaseState();
        TModalScript yes({AnswerBox(QMessageBox::Yes)});
        EXPECT_TRUE(ErrorOf([&] { Conf->FldGrid()->DeleteClick(); }).contains(QStringLiteral("Склады клиента")));
        ASSERT_TRUE(yes.Wait());
        EXPECT_EQ(DatabaseState(), db);
    }
    // The views and the card go first, then the field, the link, the object
    // (the view and card made with the object show nothing and may stay).
    Focus(Conf->TblGrid(),
          Count(QStringLiteral("select TBL_ID from TBL where OBJ_ID = %1 and TBL_NAME = 'Default'").arg(sklad)));
    DeleteFocused(Conf->TblGrid());
    Focus(Conf->CardGrid(),
          Count(QStringLiteral("select CARD_ID from CARD where OBJ_ID = %1 and CARD_NAME = 'Default'").arg(sklad)));
    DeleteFocused(Conf->CardGrid());
    Focus(Conf->ObjGrid(), client->Id);
    Focus(Conf->ChildLinkGrid(), linkId);
    Focus(Conf->ChildTblGrid(), Count(QStringLiteral("select min(TBL_ID) from TBL where DEP_ID = %1").arg(linkId)));
    DeleteFocused(Conf->ChildTblGrid());
    Focus(Conf->ObjGrid(), obj->Id);
    Focus(Conf->FldGrid(), obj->FldList->GetFldByFldName(QStringLiteral("SKLAD_ADDR"))->Id);
    DeleteFocused(Conf->FldGrid());
    Focus(Conf->ObjGrid(), client->Id);
    Focus(Conf->ChildLinkGrid(), linkId);
    DeleteFocused(Conf->ChildLinkGrid());
    Focus(Conf->ObjGrid(), obj->Id);
    DeleteFocused(Conf->ObjGrid());

    EXPECT_EQ(DatabaseState(), dbBefore);
    const QString ids = QStringLiteral("(%1, %2)").arg(addrId).arg(clientFldId);
    for (const QString& sql :
         {QStringLiteral("select count(*) from TBL where OBJ_ID = %1 or DEP_ID = %2").arg(sklad).arg(linkId),
          QStringLiteral("select count(*) from CARD where OBJ_ID = %1").arg(sklad),
          QStringLiteral("select count(*) from DETDEP where DEP_ID = %1").arg(linkId),
          QStringLiteral("select count(*) from TBLTREE where FLD_ID in ") + ids,
          QStringLiteral("select count(*) from CTRLTREE where FLD_ID in ") + ids})
        EXPECT_EQ(CommittedValue(sql), 0) << sql.toStdString();
    EXPECT_EQ(CheckCatalogue(IBDatabase, IBTransaction, TDbCheckOptions{.Sales = true}), QStringList());
}
