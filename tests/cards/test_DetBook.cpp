// Detail sets: the choice of the set a user gets, its links in a stable
// order, and the detail area with one grid tab per link.
#include "CardsFixture.h"
#include "GuiTest.h"
#include "cards/DetBook.h"
#include "cards/WinDetBook.h"
#include "cards/WinDetTbl.h"

#include <QTabWidget>

namespace {

// Adds a payments and a notes child of the deal to the deals fixture, so that link order, views
// and per-parent lists can be checked against more than the one products link.
class DetBookTest : public DealsTest {
protected:
    // The ids are filled by MakeMoreChildren and stay 0 until it runs. It uses D.Deal and the
    // XDEAL table, so it is called after MakeDeals.
    int Pay = 0, PayDeal = 0, PaySum = 0, DepDealPay = 0, Note = 0, NoteDeal = 0, DepDealNote = 0;

    // Two more children of a deal: payments (with a view) and notes (without).
    void MakeMoreChildren()
    {
        // XPAY references XDEAL, so the deal table from MakeDeals must already exist when this
        // table is made.
        Pay = AddTable(QStringLiteral("XPAY"), QStringLiteral("Платежи"),
                       QStringLiteral("XDEAL_ID integer references XDEAL, XPAY_SUM numeric(18,2)"));
        PayDeal = C.AddFld(Pay, QStringLiteral("XDEAL_ID"), QStringLiteral("fk"), QStringLiteral("Сделка"));
        PaySum = C.AddFld(Pay, QStringLiteral("XPAY_SUM"), QStringLiteral("num182"), QStringLiteral("Сумма"));
        // The link ties the deal object to the payment's foreign key field. A set's link rows
        // point at this id.
        DepDealPay = C.AddDep(D.Deal, PayDeal, QStringLiteral("XDealPay"));
        // Only the payments link gets a view, with two tree columns: the key and the sum. The
        // notes link gets none, which is why its tab is empty in the detail area test.
        int view = C.AddTbl(QStringLiteral("Платежи"), 0, DepDealPay, true);
        C.AddTblTree(view, C.PkFld(Pay), 1, 4);
        C.AddTblTree(view, PaySum, 2, 3);
        Note = AddTable(QStringLiteral("XNOTE"), QStringLiteral("Заметки"),
                        QStringLiteral("XDEAL_ID integer references XDEAL, XNOTE_TEXT varchar(80)"));
        NoteDeal = C.AddFld(Note, QStringLiteral("XDEAL_ID"), QStringLiteral("fk"), QStringLiteral("Сделка"));
        DepDealNote = C.AddDep(D.Deal, NoteDeal, QStringLiteral("XDealNote"));
        // A second deal, 20, with one product line. Switching the grids from deal 10 to deal 20
        // drops the product count from 2 to 1.
        S.Exec(QStringLiteral("insert into XDEAL (XDEAL_ID, XDEAL_NUM) values (20, 'D-20')"));
        S.Exec(QStringLiteral("insert into XPROD values (21, 20, 1, 1, 1)"));
        // Payments 1 and 2 belong to deal 10 and payment 3 to deal 20. These give the per-parent
        // payment counts 2 and 1 checked later.
        S.Exec(QStringLiteral("insert into XPAY values (1, 10, 5)"));
        S.Exec(QStringLiteral("insert into XPAY values (2, 10, 6)"));
        S.Exec(QStringLiteral("insert into XPAY values (3, 20, 7)"));
    }
};

// Checks the choice rule. A set linked to the user wins in either mode. With user 0, of the two
// default sets the one made with last argument 1 is picked only in developer mode, and the one
// made with 0 otherwise.
TEST_F(DetBookTest, PersonalSetWinsAndAmongDefaultsTheDeveloperSetOnlyInDeveloperMode)
{
    MakeDeals(false);
    // Both default sets are named "Main". Only the last argument (1 here, 0 on the next line)
    // tells them apart.
    int devBook = AddDetBook(D.Deal, QStringLiteral("Разработчика"), true, QStringLiteral("Main"), 1);
    int userBook = AddDetBook(D.Deal, QStringLiteral("Пользователя"), true, QStringLiteral("Main"), 0);
    // A non-default set, which can be reached only through the user link added below.
    int own = AddDetBook(D.Deal, QStringLiteral("Своя"), false);
    int usr = C.AddUsr(QStringLiteral("ivan"));
    AddUsrDet(usr, own);
    CommitRetaining();

    const struct {
        bool Dev;
        int User;
        int Expected;
    } cases[] = {{true, 0, devBook}, {false, 0, userBook}, {true, usr, own}, {false, usr, own}};
    // DevMode is global state read by LoadCurrent. It is set to false after the loop so the name
    // lookup and later tests do not run in developer mode.
    for (const auto& c : cases) {
        DevMode = c.Dev;
        TDetBook book;
        ASSERT_TRUE(book.LoadCurrent(Obj(D.Deal), c.User));
        EXPECT_EQ(book.Id, c.Expected) << "dev " << c.Dev << " user " << c.User;
    }
    DevMode = false;
    TDetBook byName;
    // Outside developer mode, "Main" resolves to the user default, not the developer one. The load
    // fills Capt, Default, Dev and Obj from that row.
    ASSERT_TRUE(byName.LoadByName(Obj(D.Deal), QStringLiteral("Main")));
    EXPECT_EQ(byName.Id, userBook);
    EXPECT_EQ(byName.Capt, "Пользователя");
    EXPECT_TRUE(byName.Default);
    EXPECT_FALSE(byName.Dev);
    EXPECT_EQ(byName.Obj, Obj(D.Deal));
}

TEST_F(DetBookTest, MissingSetIsNoErrorUnlessAsked)
{
    MakeDeals(false);
    TDetBook book;
    // With no set for the object, LoadCurrent returns false and leaves the set empty instead of
    // throwing.
    EXPECT_FALSE(book.LoadCurrent(Obj(D.Deal), 0));
    EXPECT_EQ(book.Count(), 0);
    // With RaiseLoad on, the same misses throw. LoadCurrent and LoadByName give the same message,
    // and an id with no row (-1) gives another.
    book.RaiseLoad = true;
    EXPECT_EQ(ErrorOf([&] { book.LoadCurrent(Obj(D.Deal), 0); }), "Для объекта \"Сделка\" набор деталей не создан");
    EXPECT_EQ(ErrorOf([&] { book.LoadByName(Obj(D.Deal), QStringLiteral("X")); }),
              "Для объекта \"Сделка\" набор деталей не создан");
    EXPECT_EQ(ErrorOf([&] { book.LoadById(-1); }), "Набор деталей не найден");
}

TEST_F(DetBookTest, LinksKeepTheOrderTheyWereAddedInAndForeignLinksAreRefused)
{
    MakeDeals(false);
    MakeMoreChildren();
    // Links are added as notes, products, payments, with third arguments 900, 901, 902. The set is
    // expected to list them in exactly that order.
    int book = AddDetBook(D.Deal, QStringLiteral("Все"));
    AddDetDep(book, DepDealNote, 900);
    AddDetDep(book, D.DepDealProd, 901);
    AddDetDep(book, DepDealPay, 902);
    // A second set holds a link whose parent is not the deal. Loading it must fail with an error
    // naming the set and the link.
    int bad = AddDetBook(D.Deal, QStringLiteral("Чужая"), false);
    AddDetDep(bad, D.DepDealClient);  // a link whose parent is the client, not the deal
    CommitRetaining();
    // The object list is reloaded after the new tables and links are added and before any set is
    // loaded.
    LoadObjList();

    TDetBook b;
    ASSERT_TRUE(b.LoadById(book));
    ASSERT_EQ(b.Count(), 3);
    EXPECT_EQ(b[0]->Id, DepDealNote);
    EXPECT_EQ(b[1]->Id, D.DepDealProd);
    EXPECT_EQ(b[2]->Id, DepDealPay);
    ASSERT_TRUE(b.LoadById(book));  // loading again does not list the links twice
    EXPECT_EQ(b.Count(), 3);

    // The message carries the method prefix TDetBook.Load, the set id and the foreign link id, in
    // that order.
    TDetBook f;
    EXPECT_EQ(ErrorOf([&] { f.LoadById(bad); }),
              QStringLiteral("TDetBook.Load: Для объекта \"Сделка\" в наборе деталей (%1) не найдена деталь с кодом %2")
                  .arg(bad)
                  .arg(D.DepDealClient));
}

// Builds the detail area for the deal's default set with three links. It then checks tab captions,
// the tab widget's geometry, per-parent grid contents, event forwarding and disabling.
TEST_F(DetBookTest, DetailAreaHasOneTabPerLinkListingOnlyTheParentsChildren)
{
    MakeDeals(false);
    MakeMoreChildren();
    int book = AddDetBook(D.Deal, QStringLiteral("Все"));
    // The tabs must come out in this order (products, payments, notes), each captioned by its
    // link.
    AddDetDep(book, D.DepDealProd);
    AddDetDep(book, DepDealPay);
    AddDetDep(book, DepDealNote);
    CommitRetaining();
    LoadObjList();

    // The host is shown so the panel and the tab widget get real geometry.
    QWidget host;
    host.resize(600, 400);
    host.show();
    auto* panel = new QWidget(&host);
    panel->setGeometry(0, 0, 400, 200);
    panel->show();
    // The area is built on the panel. Its tab widget sits 8 pixels inside the panel: 400x200 gives
    // (8, 8, 384, 184), and after the panel grows to 500x300 it gives 484x284.
    TWinDetBook area(&host, panel);
    std::vector<TWinDet*> added, changed;
    area.Init(Obj(D.Deal), 0);
    // The handlers are assigned after Init, yet the grid events sent at the end still reach them.
    area.OnNewRecord = [&](TWinDet* ASender) { added.push_back(ASender); };
    area.OnAfterChange = [&](TWinDet* ASender) { changed.push_back(ASender); };
    ASSERT_EQ(area.Count(), 3);
    QTabWidget* pc = area.PageControl();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->count(), 3);
    EXPECT_EQ(pc->tabText(0), "Товары сделки");
    EXPECT_EQ(pc->tabText(1), "Платежи");
    EXPECT_EQ(pc->tabText(2), "Заметки");
    EXPECT_EQ(pc->geometry(), QRect(8, 8, 384, 184));
    panel->resize(500, 300);
    EXPECT_EQ(pc->geometry(), QRect(8, 8, 484, 284));

    // area[i] is the tab of link i. Each is a TWinDetTbl whose WinTbl is null when the link has no
    // view.
    auto* prods = dynamic_cast<TWinDetTbl*>(area[0]);
    auto* pays = dynamic_cast<TWinDetTbl*>(area[1]);
    auto* notes = dynamic_cast<TWinDetTbl*>(area[2]);
    ASSERT_NE(prods->WinTbl, nullptr);
    ASSERT_NE(pays->WinTbl, nullptr);
    EXPECT_EQ(notes->WinTbl, nullptr);  // no view of that link: an empty tab

    area.EnableAddBtn();
    // The parent id is set before Open. Deal 10 has 2 products and 2 payments; deal 20 has 1 of
    // each.
    area.SetParentId(10);
    area.Open();
    // GotoEnd fetches every row so that Count gives the full number.
    prods->WinTbl->GotoEnd();
    pays->WinTbl->GotoEnd();
    EXPECT_EQ(prods->WinTbl->Count(), 2);
    EXPECT_EQ(pays->WinTbl->Count(), 2);
    // Close, a new parent id, then Open again, so the grids requery for deal 20.
    area.Close();
    area.SetParentId(20);
    area.Open();
    prods->WinTbl->GotoEnd();
    pays->WinTbl->GotoEnd();
    EXPECT_EQ(prods->WinTbl->Count(), 1);
    EXPECT_EQ(pays->WinTbl->Count(), 1);

    // A grid's events reach the area with the tab as sender.
    pays->WinTbl->OnAfterChange(pays->WinTbl.get());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], pays);
    prods->WinTbl->OnAddClick(prods->WinTbl.get());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], prods);

    // Disabling the area disables its tab widget as well.
    area.SetEnabled(false);
    EXPECT_FALSE(pc->isEnabled());
}

// With no set, Init leaves Count at 0 and PageControl null. SetParentId and Open then do nothing
// and throw nothing.
TEST_F(DetBookTest, ObjectWithoutSetGetsNoDetailArea)
{
    MakeDeals(false);
    QWidget panel;
    TWinDetBook area(&panel, &panel);
    area.Init(Obj(D.Deal), 0);
    EXPECT_EQ(area.Count(), 0);
    EXPECT_EQ(area.PageControl(), nullptr);
    area.SetParentId(10);
    area.Open();  // nothing to open
}

}  // namespace
