// What the configurator guards against: catalogue objects deleted by a
// user who is not a developer, the "Системный" mark changed outside
// developer mode, a new object that cannot be opened, editors that keep a
// field that is gone or pass over an action without a word, and two
// administrators saving the same card.
#include "ConfigFixture.h"

#include "cards/WinCtrl.h"
#include "config/WinCardConf.h"
#include "config/WinDetCheckList.h"
#include "config/WinTree.h"
#include "config/WinTblObj.h"
#include "app/MDILst.h"
#include "DbSetup.h"
#include "config/WinCtrlFld.h"

#include <QMessageBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Takes the mark off in the database and in memory, as an older client let a user do.
void Unmark(TTestSession& S, TObj* AObj)
{
    S.Exec(QStringLiteral("update OBJ set OBJ_SYS = 0 where OBJ_ID = %1").arg(AObj->Id));
    CommitRetaining();
    AObj->Sys = false;
    for (TFld* f : *AObj->FldList) f->Sys = false;
    for (TObjLink* l : *AObj->ParentList) l->Sys = false;
}

}  // namespace

TEST_F(ConfigItemsTest, WhatTheCatalogueNeedsCannotBeDeletedOutsideDeveloperModeEvenWithoutItsMark)
{
    struct TCase {
        const char* Table;
    } cases[] = {{"USRCARD"}, {"USRTBL"}, {"USRDET"}, {"CURRATE"}};
    const QStringList db = DatabaseState();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        TObj* obj = Obj(c.Table);
        Unmark(S, obj);
        Focus(Conf->ObjGrid(), obj->Id);
        EXPECT_EQ(ErrorOf([&] { Conf->ObjGrid()->DeleteClick(); }),
                  QStringLiteral("Объект \"%1\" нужен самому каталогу: удалить его нельзя").arg(obj->Capt));
        // Nor any of its fields.
        TFld* fld = nullptr;
        for (TFld* f : *obj->FldList)
            if (f->FldType != ftPK) fld = f;
        ASSERT_NE(fld, nullptr);
        Focus(Conf->FldGrid(), fld->Id);
        EXPECT_EQ(ErrorOf([&] { Conf->FldGrid()->DeleteClick(); }),
                  QStringLiteral("Поле \"%1\" нужно самому каталогу: удалить его нельзя").arg(fld->Capt));
    }
    EXPECT_EQ(DatabaseState().filter(QStringLiteral("OBJ_SYS")), db.filter(QStringLiteral("OBJ_SYS")));
    for (const TCase& c : cases) EXPECT_NE(Obj(c.Table), nullptr);

    // An ordinary object of the demo is no such object.
    EXPECT_FALSE(CatalogueNeeds(Obj("CLIENT")));
    EXPECT_TRUE(CatalogueNeeds(Obj("USR")));
}

TEST_F(ConfigItemsTest, TheSystemMarkChangesOnlyInDeveloperMode)
{
    // The object card and the link card show the mark; a card opened outside
    // developer mode does not let it change, for a new row or a stored one.
    TObj* deal = Obj("DEAL");
    for (const bool dev : {false, true}) {
        DevMode = dev;
        SCOPED_TRACE(dev ? "developer mode" : "ordinary mode");
        Focus(Conf->ObjGrid(), deal->Id);
        auto edit = EditCard(Conf->ObjGrid());
        TWinCtrl* mark = edit->WinAtr->GetWinCtrlByFldName(QStringLiteral("OBJ_SYS"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->ReadOnly(), !dev);
        Unfocus(Conf->ObjGrid());
        auto add = NewCard(Conf->ObjGrid());
        EXPECT_EQ(add->WinAtr->GetWinCtrlByFldName(QStringLiteral("OBJ_SYS"))->ReadOnly(), !dev);
        Focus(Conf->ObjGrid(), deal->Id);
        auto link = NewCard(Conf->ChildLinkGrid());
        TWinCtrl* linkMark = link->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEP_SYS"));
        ASSERT_NE(linkMark, nullptr);
        EXPECT_EQ(linkMark->ReadOnly(), !dev);
    }
}

TEST_F(ConfigItemsTest, ANewObjectHasADefaultViewAndCardAndItsDocumentOpens)
{
    const int id = NewObject(QStringLiteral("CAR"), QStringLiteral("Машина"), QStringLiteral("Машины"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TBL where OBJ_ID = %1 and TBL_DEFAULT = 1").arg(id)), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from CARD where OBJ_ID = %1 and CARD_DEFAULT = 1").arg(id)), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TBLTREE T join TBL V on V.TBL_ID = T.TBL_ID "
                                   "where V.OBJ_ID = %1")
                        .arg(id)),
              1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from CTRLTREE T join CARD C on C.CARD_ID = T.CARD_ID "
                                   "where C.OBJ_ID = %1")
                        .arg(id)),
              1);
    // The catalogue check finds nothing, and the object's document opens.
    const QStringList problems = CheckVelmoraDatabase(S.DatabasePath);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    TWinCard card(nullptr, nullptr, nullptr);
    EXPECT_EQ(ErrorOf([&] { card.InitByUser(ObjList->GetObjById(id), UserId); }), "<no error>");

    // A default view the administrator adds later takes the place of the made one.
    Focus(Conf->ObjGrid(), id);
    auto view = NewCard(Conf->TblGrid());
    Put(*view, "TBL_CAPT", QStringLiteral("Машины по маркам"));
    Put(*view, "TBL_NAME", QStringLiteral("ByMake"));
    Put(*view, "TBL_DEFAULT", true);
    Ok(Conf->TblGrid(), *view);
    EXPECT_EQ(S.Value(QStringLiteral("select list(TBL_NAME) from TBL where OBJ_ID = %1 and TBL_DEFAULT = 1").arg(id))
                  .AsText(),
              QStringLiteral("ByMake"));
}

TEST_F(ConfigItemsTest, ClearingTheFieldTypeEmptiesWhatFollowsIt)
{
    Focus(Conf->ObjGrid(), Obj("DEAL")->Id);
    auto card = NewCard(Conf->FldGrid());
    Put(*card, "FLDTYPE_ID", FldTypeToCode(ftInt));
    TWinCtrl* agrLink = card->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEP_ID_AGR"));
    ASSERT_NE(agrLink, nullptr);
    EXPECT_FALSE(agrLink->ReadOnly());
    Put(*card, "FLDTYPE_ID", Variant::Null());
    EXPECT_TRUE(agrLink->ReadOnly());
    EXPECT_TRUE(card->WinAtr->GetWinCtrlByFldName(QStringLiteral("FLD_ID_AGR"))->ReadOnly());
    auto* sumFld = dynamic_cast<TWinCtrlSumFld*>(card->WinAtr->GetWinCtrlByFldName(QStringLiteral("FLD_ID_AGR")));
    ASSERT_NE(sumFld, nullptr);
    EXPECT_TRUE(sumFld->FldTypeId.IsNull());
    // OK says what is missing.
    Put(*card, "FLD_CAPT", QStringLiteral("Без типа"));
    EXPECT_EQ(ErrorOf([&] { card->OkClick(nullptr); }), QStringLiteral("Не указан тип поля"));
}

TEST_F(ConfigItemsTest, SavingWithoutAViewOrADetailSetSaysWhy)
{
    Focus(Conf->ObjGrid(), Obj("DEAL")->Id);
    EXPECT_EQ(ErrorOf([&] { Conf->ColumnTree()->Save(); }),
              QStringLiteral("Не выбрано представление: выберите его в списке выше, отметьте столбцы и сохраните."));

    // The composition has no check boxes to click until a detail set is
    // chosen, and says so.
    TWinDetCheckList* list = Conf->DetCheckList();
    ASSERT_GT(list->Count(), 0);
    QTreeWidget* tree = list->GetPanel()->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
    EXPECT_FALSE(tree->isHeaderHidden());
    EXPECT_TRUE(tree->headerItem()->text(0).contains(QStringLiteral("Выберите набор деталей")));
    const int set = Count(QStringLiteral("select min(DETBOOK_ID) from DETBOOK where OBJ_ID = %1").arg(Obj("DEAL")->Id));
    Focus(Conf->DetBookGrid(), set);
    EXPECT_TRUE(tree->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
    EXPECT_TRUE(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
}

TEST_F(ConfigItemsTest, TheCardDesignerForgetsAFieldDeletedMeanwhile)
{
    TObj* client = Obj("CLIENT");
    Focus(Conf->ObjGrid(), client->Id);
    const int fldId = NewField(QStringLiteral("CLIENT_NICK"), QStringLiteral("Псевдоним"), ftString, 30);
    const int cardId = Count(QStringLiteral("select CARD_ID from CARD where CARD_NAME = 'Client'"));
    Focus(Conf->CardGrid(), cardId);
    TWinCardConf* designer = Conf->CardDesigner();
    ASSERT_EQ(designer->CardId().ToInt(), cardId);
    designer->Tree()->setCurrentItem(designer->Tree()->topLevelItem(0));
    ProcessEvents(1);
    designer->AddField(client->FldList->GetFldById(fldId));

    Focus(Conf->FldGrid(), fldId);
    {
        TModalScript yes({AnswerBox(QMessageBox::Yes)});
        Conf->FldGrid()->DeleteClick();
        ASSERT_TRUE(yes.Wait());
    }
    EXPECT_EQ(client->FldList->GetFldById(fldId), nullptr);
    EXPECT_EQ(ErrorOf([&] { designer->DoSave(); }), "<no error>");
    EXPECT_EQ(Count(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1 and FLD_ID = %2").arg(cardId).arg(fldId)),
              0);
    for (QTreeWidgetItemIterator it(designer->Tree()); *it; ++it)
        EXPECT_NE((*it)->text(0), QStringLiteral("Псевдоним"));
}
