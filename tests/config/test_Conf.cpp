// The configurator window: every list follows the row focused in the list
// it depends on, closes before it opens for the next row, and the parent
// links are read-only; one configurator at a time; a catalogue without the
// system views it shows refuses to open it.
#include "ConfigFixture.h"

#include "app/MDILst.h"
#include "tables/WinToolBar.h"

#include <QMdiSubWindow>

namespace {

// What the lists of the focused object show, against the catalogue tables.
void ExpectListsOf(TConfig& C, TObj* AObj, const std::function<int(const QString&)>& ACount)
{
    // The object's id and the id of its primary-key field, as text for the count queries below.
    // Child links are counted through the parent key field (FLD_ID_PAR); parent links through this
    // object's own fields that are a link's child field.
    const QString id = QString::number(AObj->Id);
    const QString pk = QString::number(AObj->FldList->GetPKFld()->Id);
    // Rows() fetches each list to its end before counting, so the whole list is compared with its
    // catalogue table, not only the rows loaded so far.
    EXPECT_EQ(ConfigTest::Rows(C.FldGrid()), ACount(QStringLiteral("select count(*) from FLD where OBJ_ID = ") + id));
    EXPECT_EQ(ConfigTest::Rows(C.ChildLinkGrid()), ACount(QStringLiteral("select count(*) from DEP where FLD_ID_PAR = ") + pk));
    // A DEP row is a parent link of this object when its child field belongs to this object, hence
    // the join on FLD.
    EXPECT_EQ(ConfigTest::Rows(C.ParentLinkGrid()),
              ACount(QStringLiteral("select count(*) from DEP D join FLD F on F.FLD_ID = D.FLD_ID_CHI where F.OBJ_ID = ") + id));
    EXPECT_EQ(ConfigTest::Rows(C.CardGrid()), ACount(QStringLiteral("select count(*) from CARD where OBJ_ID = ") + id));
    EXPECT_EQ(ConfigTest::Rows(C.TblGrid()), ACount(QStringLiteral("select count(*) from TBL where OBJ_ID = ") + id));
    EXPECT_EQ(ConfigTest::Rows(C.DetBookGrid()), ACount(QStringLiteral("select count(*) from DETBOOK where OBJ_ID = ") + id));
    // Each list has just reopened for this object, so it must have no focused row; a focus left
    // over would drive the dependent lists and editors with a record of another object.
    for (TWinTbl* g : {static_cast<TWinTbl*>(C.FldGrid()), static_cast<TWinTbl*>(C.ChildLinkGrid()),
                       static_cast<TWinTbl*>(C.ParentLinkGrid()), static_cast<TWinTbl*>(C.CardGrid()),
                       static_cast<TWinTbl*>(C.TblGrid()), static_cast<TWinTbl*>(C.DetBookGrid())})
        EXPECT_TRUE(g->FocusedRecId().IsNull()) << "a list opens with no focused row";
}

}  // namespace

TEST_F(ConfigTest, FocusingAnObjectOpensItsListsAndMovingOnShowsOnlyTheNextObjects)
{
    // Wraps the fixture's Count so the free helper can run its queries through this test's
    // session.
    auto count = [this](const QString& ASql) { return Count(ASql); };
    EXPECT_EQ(Rows(Conf->FldGrid()), 0) << "only the object list opens at first";

    TObj* dealProd = Obj("DEALPROD");
    // Focus goes through the grid's selection model, so the configurator reacts the way it does to
    // a click.
    Focus(Conf->ObjGrid(), dealProd->Id);
    EXPECT_EQ(Conf->ObjGrid()->CurrentObj, dealProd);
    ExpectListsOf(*Conf, dealProd, count);
    // DEALPROD has rows in both link lists, so the equalities above are not just zero against
    // zero.
    EXPECT_GT(Rows(Conf->ChildLinkGrid()), 0);
    EXPECT_GT(Rows(Conf->ParentLinkGrid()), 0);

    // The next object: its lists only, none of the first one's rows left.
    TObj* client = Obj("CLIENT");
    // Moving to CLIENT must close and reopen every dependent list; ExpectListsOf then finds
    // CLIENT's counts only, with no DEALPROD rows left over.
    Focus(Conf->ObjGrid(), client->Id);
    EXPECT_EQ(Conf->ObjGrid()->CurrentObj, client);
    ExpectListsOf(*Conf, client, count);
    // The field list's Info holds the focused object as its parent; NewCard passes this Info to
    // new field cards.
    EXPECT_EQ(Conf->FldGrid()->Info.ParentObj, client);

    // No object focused: every list is closed.
    Unfocus(Conf->ObjGrid());
    // Unfocus clears both the selection and the current index, and the object list then reports no
    // current object.
    EXPECT_EQ(Conf->ObjGrid()->CurrentObj, nullptr);
    for (TWinTbl* g : {static_cast<TWinTbl*>(Conf->FldGrid()), static_cast<TWinTbl*>(Conf->ChildLinkGrid()),
                       static_cast<TWinTbl*>(Conf->ParentLinkGrid()), static_cast<TWinTbl*>(Conf->CardGrid()),
                       static_cast<TWinTbl*>(Conf->TblGrid()), static_cast<TWinTbl*>(Conf->DetBookGrid())})
        EXPECT_EQ(Rows(g), 0);
}

TEST_F(ConfigTest, ListsKeepTheCatalogueItemOfTheFocusedRow)
{
    TObj* deal = Obj("DEAL");
    Focus(Conf->ObjGrid(), deal->Id);
    for (const char* name : {"DEAL_NUM", "CLIENT_ID", "DEAL_NOTE"}) {
        TFld* f = Fld("DEAL", name);
        // Three fields are focused in turn to check that CurrentFld follows each move, not only
        // the first focus.
        Focus(Conf->FldGrid(), f->Id);
        EXPECT_EQ(Conf->FldGrid()->CurrentFld, f) << name;
    }
    Unfocus(Conf->FldGrid());
    EXPECT_EQ(Conf->FldGrid()->CurrentFld, nullptr);

    // A child link: the table views defined for that link follow it.
    TObjLink* prod = deal->ChildList->GetByName(QStringLiteral("DealProd"));
    ASSERT_NE(prod, nullptr);
    // Adds a table view of the DealProd link with id max+1, so the link's view list is not empty;
    // its OBJ_ID is the link's child object.
    S.Exec(QStringLiteral("insert into TBL (TBL_ID, OBJ_ID, DEP_ID, TBL_CAPT, TBL_NAME, TBL_DEFAULT, TBL_DEV) "
                          "values ((select max(TBL_ID) + 1 from TBL), %1, %2, 'Продукты', 'LinkView', 0, 0)")
               .arg(prod->ChildFld->Obj->Id)
               .arg(prod->Id));
    Focus(Conf->ChildLinkGrid(), prod->Id);
    EXPECT_EQ(Conf->ChildLinkGrid()->CurrentObjLink, prod);
    // The view list under the child links is filtered by DEP_ID, so its size equals the TBL rows
    // of the focused link.
    EXPECT_EQ(Rows(Conf->ChildTblGrid()),
              Count(QStringLiteral("select count(*) from TBL where DEP_ID = %1").arg(prod->Id)));
    EXPECT_GT(Rows(Conf->ChildTblGrid()), 0);
    EXPECT_EQ(Conf->ChildTblGrid()->Info.ObjLink, prod);
    TObjLink* paym = deal->ChildList->GetByName(QStringLiteral("DealPaym"));
    ASSERT_NE(paym, nullptr);
    // Moving to DealPaym refilters the same view list by that link's id.
    Focus(Conf->ChildLinkGrid(), paym->Id);
    EXPECT_EQ(Conf->ChildLinkGrid()->CurrentObjLink, paym);
    EXPECT_EQ(Rows(Conf->ChildTblGrid()),
              Count(QStringLiteral("select count(*) from TBL where DEP_ID = %1").arg(paym->Id)));

    // Losing the link closes its views.
    Unfocus(Conf->ChildLinkGrid());
    EXPECT_EQ(Rows(Conf->ChildTblGrid()), 0);
    EXPECT_EQ(Conf->ChildTblGrid()->Info.ObjLink, nullptr);
}

TEST_F(ConfigTest, ParentLinksOfferNoAddEditOrDelete)
{
    TObj* dealProd = Obj("DEALPROD");
    Focus(Conf->ObjGrid(), dealProd->Id);
    // A parent-link row must exist so that there is a focused row for the toolbar to react to.
    ASSERT_GT(Rows(Conf->ParentLinkGrid()), 0);
    Conf->ParentLinkGrid()->Grid()->selectionModel()->setCurrentIndex(
        Conf->ParentLinkGrid()->Model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_FALSE(Conf->ParentLinkGrid()->FocusedRecId().IsNull());
    // Even with a row focused, Add, Edit and Delete stay disabled; the int cast names the failing
    // button kind in the message.
    for (TBtnType kind : {btAdd, btEdit, btDel})
        EXPECT_FALSE(Conf->ParentLinkGrid()->WinToolBar->GetByBtnType(kind)->Enabled()) << int(kind);
    // For contrast, the field list of the same object does offer Add, so the disabled buttons
    // belong to the parent-link list.
    EXPECT_TRUE(Conf->FldGrid()->WinToolBar->GetByBtnType(btAdd)->Enabled());
}

TEST_F(ConfigTest, OneConfiguratorAtATime)
{
    // The fixture's configurator is dropped first so the MDI list starts with none open.
    Conf.reset();
    RegisterConfig();
    TMDIList list(Area.get());
    TMDI* first = list.Show(mtConfig, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<TConfig*>(first), nullptr);
    EXPECT_EQ(first->GetForm()->windowTitle(), QStringLiteral("Конфигуратор"));
    // A second Show of the same kind answers the window already open instead of creating another,
    // so the count stays 1.
    EXPECT_EQ(list.Show(mtConfig, nullptr), first);
    EXPECT_EQ(list.Count(), 1);
    // Registering an empty factory for mtConfig undoes RegisterConfig, so other tests don't meet
    // this registration.
    RegisterMDIFactory(mtConfig, {});
}

TEST_F(ConfigTest, ACatalogueWithoutAListsViewDoesNotOpen)
{
    Conf.reset();
    const int windows = Area->subWindowList().size();
    // After the rename no view is named ParentLink, so the configurator cannot set up its
    // parent-link list.
    S.Exec(QStringLiteral("update TBL set TBL_NAME = 'Другое' where TBL_NAME = 'ParentLink'"));
    // ErrorOf answers the message of the error raised inside the lambda, empty when none was
    // raised; the constructor itself must fail.
    EXPECT_FALSE(ErrorOf([&] { TConfig c(Area.get()); }).isEmpty());
    // Pending events are processed first, so a window shown late would still be counted.
    ProcessEvents();
    EXPECT_EQ(Area->subWindowList().size(), windows);
}

TEST_F(ConfigTest, EditorsFollowTheirListsAndEmptyWhenTheObjectChanges)
{
    TObj* deal = Obj("DEAL");
    Focus(Conf->ObjGrid(), deal->Id);
    // With only the object focused no card, view or detail set is focused, so the three editors
    // hold no id; the detail-set list still knows the object.
    EXPECT_TRUE(Conf->CardDesigner()->CardId().IsNull());
    EXPECT_TRUE(Conf->ColumnTree()->TblId().IsNull());
    EXPECT_TRUE(Conf->DetCheckList()->DetBookId().IsNull());
    EXPECT_EQ(Conf->DetCheckList()->Obj(), deal);

    // The smallest id of each kind picks one existing card, view and detail set of DEAL to focus.
    const int card = Count(QStringLiteral("select min(CARD_ID) from CARD where OBJ_ID = %1").arg(deal->Id));
    const int tbl = Count(QStringLiteral("select min(TBL_ID) from TBL where OBJ_ID = %1").arg(deal->Id));
    const int det = Count(QStringLiteral("select min(DETBOOK_ID) from DETBOOK where OBJ_ID = %1").arg(deal->Id));
    Focus(Conf->CardGrid(), card);
    Focus(Conf->TblGrid(), tbl);
    Focus(Conf->DetBookGrid(), det);
    EXPECT_EQ(Conf->CardDesigner()->CardId().ToInt(), card);
    EXPECT_EQ(Conf->ColumnTree()->TblId().ToInt(), tbl);
    EXPECT_EQ(Conf->DetCheckList()->DetBookId().ToInt(), det);

    // Changing the object empties every editor, while the detail-set list moves to the new object.
    Focus(Conf->ObjGrid(), Obj("CLIENT")->Id);
    EXPECT_TRUE(Conf->CardDesigner()->CardId().IsNull());
    EXPECT_TRUE(Conf->ColumnTree()->TblId().IsNull());
    EXPECT_TRUE(Conf->DetCheckList()->DetBookId().IsNull());
    EXPECT_EQ(Conf->DetCheckList()->Obj(), Obj("CLIENT"));

    // A child link prepares the column tree of the link's child object.
    TObjLink* deals = Obj("CLIENT")->ChildList->GetByName(QStringLiteral("ClientDeal"));
    ASSERT_NE(deals, nullptr);
    Focus(Conf->ChildLinkGrid(), deals->Id);
    // The link's child column tree fills with the child object's columns even though no view id is
    // chosen.
    EXPECT_GT(Conf->ChildColumnTree()->Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(Conf->ChildColumnTree()->TblId().IsNull());
    Unfocus(Conf->ChildLinkGrid());
    EXPECT_EQ(Conf->ChildColumnTree()->Tree()->topLevelItemCount(), 0);
}
