// The shipped database: every stored card and detail set loads and builds as
// a window, for a new record and for a stored one, and every object gets a
// card for the demo user. Runs on the demo database; when it cannot be made
// the test fails (it does not skip).
#include "GuiTest.h"
#include "TestSession.h"
#include "cards/WinCard.h"
#include "cards/WinDetTbl.h"

#include "app/FuncWin.h"
#include "app/func.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One CARD row: its id, its caption and the table of its object. The table is used to find the
// object and its primary key.
struct TCardRow {
    int Id;
    QString Capt;
    QString Table;
};

// A detail area that shows one stored set, chosen by its id.
class TDetBookById : public TWinDetBook {
public:
    // AParent is passed to the base both as the parent and as the panel.
    TDetBookById(QWidget* AParent, int AId) : TWinDetBook(AParent, AParent), FId(AId) {}
    // Ignores the object and user the base would choose by. It loads the stored set with id FId,
    // with RaiseLoad on, so a missing or broken set throws and fails the test instead of giving an
    // empty area.
    void LoadDetBook(TObj*, int) override
    {
        DetBook->RaiseLoad = true;
        DetBook->LoadById(FId);
    }

private:
    int FId;
};

// Each test gets a demo database session. Construction and destruction both reset the control type
// table, and the destructor restores the global UserId that each test overwrites.
class StoredCardsTest : public ::testing::Test {
protected:
    StoredCardsTest() { ResetCtrlTypeTable(); }
    ~StoredCardsTest() override
    {
        ::UserId = FSavedUser;
        ResetCtrlTypeTable();
    }

    // The demo company: made by the project's own set-up code.
    TTestSession S{TDbSetupOptions{.Demo = true}};
    // Captured when the fixture is made, before the test body sets ::UserId.
    int FSavedUser = ::UserId;

    // Runs ASql and returns every row as a list of its field values, in query order. The query is
    // closed before returning.
    QList<QList<Variant>> Rows(const QString& ASql)
    {
        auto q = NewIBSQL();
        q->SQL = QStringList{ASql};
        q->ExecQuery();
        QList<QList<Variant>> rows;
        while (!q->Eof()) {
            QList<Variant> row;
            for (int i = 0; i < q->FieldCount(); ++i) row << q->Fields(i).AsVariant();
            rows << row;
            q->Next();
        }
        q->Close();
        return rows;
    }

    // Counts the nodes of the stored control tree, at any depth, whose type is a field control
    // type.
    static int FieldControls(const TCtrl* ANode)
    {
        int n = IsFieldCtrlType(ANode->CtrlType) ? 1 : 0;
        for (const auto& c : *ANode) n += FieldControls(c.get());
        return n;
    }
    // Counts the nodes of the built window tree that have an AtrItem. The card test expects this
    // to equal FieldControls, one editor per field control.
    static int EditorNodes(const TWinCtrl* ANode)
    {
        int n = ANode->AtrItem ? 1 : 0;
        for (const auto& c : *ANode) n += EditorNodes(c.get());
        return n;
    }
};

TEST_F(StoredCardsTest, EveryStoredCardBuildsForANewAndAStoredRecord)
{
    LoadObjList();
    ::UserId = S.Value(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).ToInt();
    ASSERT_GT(::UserId, 0);
    QList<TCardRow> cards;
    for (const QList<Variant>& r :
         Rows(QStringLiteral("select C.CARD_ID, C.CARD_CAPT, O.OBJ_TABLE from CARD C join OBJ O on O.OBJ_ID = C.OBJ_ID "
                             "order by C.CARD_ID")))
        cards << TCardRow{r[0].ToInt(), r[1].AsText(), r[2].AsText()};
    // A lower bound that catches an empty or partly loaded catalogue.
    ASSERT_GT(cards.size(), 20) << "the shipped database holds the catalogue's own cards and the demo's";

    // Each card is built twice. The first time is for a new record, checking its sizes and that
    // default values leave it unmodified. The second is for the first stored record of its table,
    // if there is one.
    for (const TCardRow& row : cards) {
        SCOPED_TRACE(QStringLiteral("card %1 \"%2\" of %3").arg(row.Id).arg(row.Capt, row.Table).toStdString());
        {
            TWinCard card(nullptr, nullptr, nullptr);
            ASSERT_NO_THROW(card.InitById(row.Id));
            ASSERT_NE(card.Card->RootCtrl, nullptr);
            EXPECT_EQ(EditorNodes(card.WinAtr->GetRootWinCtrl()), FieldControls(card.Card->RootCtrl.get()));
            // A card wider than the screen is fitted to it.
            const int screen = card.GetForm()->screen()->availableGeometry().width();
            EXPECT_EQ(card.Width(), qMin(ScaleX(card.Card->Width), screen));
            // The expected height is the scaled attribute height, plus the splitter bar and the
            // scaled detail height when there is a detail area, plus 40 for the button row.
            const int det = card.WinDetBook ? TCardSplitter::BarHeight + ScaleY(card.Card->HeightDet) : 0;
            EXPECT_EQ(card.Height(), ScaleY(card.Card->HeightAtr) + det + 40);
            // Filling in defaults must not count as a change; otherwise closing a fresh card would
            // ask.
            EXPECT_NO_THROW(card.WinAtr->InitDefaultValues(nullptr, Variant::Null()));
            EXPECT_FALSE(card.WinAtr->Atr->Modified());
        }
        TObj* obj = ObjList->GetObjByTable(row.Table);
        TFld* pk = obj->FldList->GetPKFld();
        ASSERT_NE(pk, nullptr);
        // "first 1 … order by 1" picks the smallest key. An empty table skips the stored record
        // check.
        const Variant first =
            S.Value(QStringLiteral("select first 1 %1 from %2 order by 1").arg(pk->Field, obj->Table));
        if (first.IsNull()) continue;
        TWinCard card(nullptr, nullptr, nullptr);
        ASSERT_NO_THROW(card.InitById(row.Id));
        EXPECT_NO_THROW(card.SetRecId(first)) << "record " << first.AsText().toStdString();
        EXPECT_FALSE(card.WinAtr->Atr->Modified());
    }
    // Discards anything building and loading the cards may have written.
    RollbackRetaining();
}

// Labels are laid out in design pixels and shown in the user-interface
// font: every label of every shipped card still ends before its editor.
TEST_F(StoredCardsTest, EveryStoredCardLeavesRoomForItsLabels)
{
    LoadObjList();
    ::UserId = S.Value(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).ToInt();
    int labels = 0;
    for (const QList<Variant>& r : Rows(QStringLiteral("select CARD_ID, CARD_CAPT from CARD order by CARD_ID"))) {
        SCOPED_TRACE(QStringLiteral("card %1 \"%2\"").arg(r[0].ToInt()).arg(r[1].AsText()).toStdString());
        TWinCard card(nullptr, nullptr, nullptr);
        ASSERT_NO_THROW(card.InitById(r[0].ToInt()));
        // Only labels with a buddy in the same parent widget are checked; the others have no
        // editor to compare against.
        for (QLabel* label : card.GetForm()->findChildren<QLabel*>()) {
            QWidget* editor = label->buddy();
            if (!editor || editor->parentWidget() != label->parentWidget()) continue;
            ++labels;
            // right() is the label's last pixel column, so the label may end right before its
            // editor but not overlap it.
            EXPECT_LT(label->geometry().right(), editor->geometry().left())
                << "\"" << label->text().toStdString() << "\" runs into its editor";
        }
    }
    // Guards against the loop checking nothing at all, e.g. if no label had a buddy.
    EXPECT_GT(labels, 100);
}

TEST_F(StoredCardsTest, EveryObjectHasACardForTheDemoUser)
{
    LoadObjList();
    ::UserId = S.Value(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).ToInt();
    // Every object in the list must get a card for the demo user without an exception.
    for (TObj* obj : *ObjList) {
        SCOPED_TRACE(obj->Table.toStdString());
        TWinCard card(nullptr, nullptr, nullptr);
        EXPECT_NO_THROW(card.InitByUser(obj, ::UserId));
    }
}

TEST_F(StoredCardsTest, EveryStoredDetailSetBuildsItsTabsAndListsChildren)
{
    LoadObjList();
    ::UserId = S.Value(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).ToInt();
    const QList<QList<Variant>> books =
        Rows(QStringLiteral("select DETBOOK_ID, OBJ_ID from DETBOOK order by DETBOOK_ID"));
    ASSERT_FALSE(books.isEmpty()) << "the demo company has detail sets";
    for (const QList<Variant>& b : books) {
        const int id = b[0].ToInt();
        SCOPED_TRACE(QStringLiteral("detail set %1").arg(id).toStdString());
        TObj* obj = ObjList->GetObjById(b[1].ToInt());
        QWidget panel;
        panel.resize(400, 200);
        // TDetBookById shows exactly this set, not the one the user would be given, so every
        // stored set is built.
        TDetBookById book(&panel, id);
        ASSERT_NO_THROW(book.Init(obj, ::UserId));
        // One tab is expected per DETDEP row of the set.
        const int links = S.Value(QStringLiteral("select count(*) from DETDEP where DETBOOK_ID = %1").arg(id)).ToInt();
        EXPECT_EQ(book.Count(), links);
        if (links == 0) continue;
        ASSERT_NE(book.PageControl(), nullptr);
        for (int i = 0; i < book.Count(); ++i) {
            // Each tab is captioned with Capt2 of the object of its link's child field, in link
            // order.
            EXPECT_EQ(book.PageControl()->tabText(i), book.DetBook->Items(i)->ChildFld->Obj->Capt2);
            auto* tab = dynamic_cast<TWinDetTbl*>(book.Items(i));
            ASSERT_NE(tab, nullptr);
            EXPECT_NE(tab->WinTbl, nullptr) << "the shipped catalogue has a view for every detail link";
        }
        // The smallest key of the parent table, as in the card test. With no rows, the open check
        // is skipped.
        const Variant parent = S.Value(
            QStringLiteral("select first 1 %1 from %2 order by 1").arg(obj->FldList->GetPKFld()->Field, obj->Table));
        if (parent.IsNull()) continue;
        book.SetParentId(parent.ToInt());
        EXPECT_NO_THROW(book.Open());
        book.Close();
    }
}

// The editor captioned ACapt on a card's form.
QLineEdit* EditByLabel(QWidget* AForm, const QString& ACapt)
{
    // Returns the buddy of the first label whose text equals ACapt, cast to QLineEdit. It is null
    // when no label matches or the buddy is not a line edit.
    for (QLabel* label : AForm->findChildren<QLabel*>())
        if (label->text() == ACapt) return qobject_cast<QLineEdit*>(label->buddy());
    return nullptr;
}

void PostOk(QWidget* AForm)
{
    // Posts a click to every push button captioned "ОК" on AForm.
    for (QPushButton* b : AForm->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("ОК")) PostClick(b);
}

// One product line through the deal card's products grid: the line's card,
// the product chosen with F2 in the picker (row ARow), the quantity typed, OK.
std::vector<TModalScript::TStep> ProductLine(int ARow, const QString& ACount, std::function<void()> AOnCardShown)
{
    // Recognises the product line card by its dialog class and title.
    auto line = [](QWidget* AModal) {
        return qobject_cast<QDialog*>(AModal) && AModal->windowTitle() == QStringLiteral("Продукт сделки");
    };
    // Three steps in order. On the line card, press F2 in the product editor. In the picker,
    // select row ARow and OK. Back on the line card, once the product is shown, type the count and
    // OK. Each step returns false until its window is the modal one.
    return {[=](QWidget* AModal) {
                if (!line(AModal)) return false;
                // Runs when the line card first appears, before anything is chosen. The deal test
                // uses it to read the committed deal count at that moment.
                if (AOnCardShown) AOnCardShown();
                QLineEdit* product = EditByLabel(AModal, QStringLiteral("Товар"));
                if (!product) return false;
                // The key is posted, not sent, so the step returns before the picker it opens
                // starts its own modal loop.
                QCoreApplication::postEvent(product, new QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier));
                return true;
            },
            [=](QWidget* AModal) {
                auto* grid = AModal->findChild<QTableView*>();
                // Waits until the picker has at least ARow + 1 rows.
                if (AModal->windowTitle() != QStringLiteral("Товар") || !grid || grid->model()->rowCount() <= ARow)
                    return false;
                grid->setCurrentIndex(grid->model()->index(ARow, 0));
                PostOk(AModal);
                return true;
            },
            [=](QWidget* AModal) {
                if (!line(AModal)) return false;
                QLineEdit* product = EditByLabel(AModal, QStringLiteral("Товар"));
                if (!product || product->text().isEmpty()) return false;  // the choice is shown
                // No null check here: the step before already found the product editor on the same
                // card.
                EditByLabel(AModal, QStringLiteral("Количество"))->setText(ACount);
                PostOk(AModal);
                return true;
            }};
}

TEST_F(StoredCardsTest, DemoDealWithTwoProductLinesThroughItsCard)
{
    LoadObjList();
    ::UserId = S.Value(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).ToInt();
    TObj* deal = ObjList->GetObjByTable(QStringLiteral("DEAL"));
    // The smallest client id; it becomes the deal's client.
    const int client = S.Value(QStringLiteral("select first 1 CLIENT_ID from CLIENT order by 1")).ToInt();

    auto card = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
    card->InitByUser(deal, ::UserId);
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    card->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEAL_NUM"))->Edit()->setText(QStringLiteral("Т-001"));
    card->WinAtr->GetWinCtrlByFldName(QStringLiteral("CLIENT_ID"))->SetValue(client);
    ASSERT_NE(card->WinDetBook, nullptr);
    TWinDetTbl* prods = nullptr;
    // The products tab is found by its link name, DealProd, not by position.
    for (int i = 0; i < card->WinDetBook->Count(); ++i)
        if (card->WinDetBook->DetBook->Items(i)->Name == QStringLiteral("DealProd"))
            prods = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(i));
    ASSERT_NE(prods, nullptr);
    ASSERT_NE(prods->WinTbl, nullptr);

    // Stays -1 unless the first line card appears.
    int savedBeforeFirstLine = -1;
    {
        // First line: row 0 with count 2. The callback reads the committed count of the new deal
        // when the line card opens. The expected 1 shows the deal was saved and committed before
        // its first child.
        TModalScript script(ProductLine(0, QStringLiteral("2"), [&] {
            savedBeforeFirstLine = CommittedValue(QStringLiteral("select count(*) from DEAL where DEAL_NUM = 'Т-001'"));
        }));
        // Add opens the line card modally. The script drives it, and Wait returns true once all
        // three steps ran.
        prods->WinTbl->Add();
        ASSERT_TRUE(script.Wait());
    }
    {
        TModalScript script(ProductLine(1, QStringLiteral("3"), {}));
        prods->WinTbl->Add();
        ASSERT_TRUE(script.Wait());
    }
    EXPECT_EQ(savedBeforeFirstLine, 1);
    const int id = card->RecId().ToInt();
    EXPECT_EQ(S.Value(QStringLiteral("select count(*) from DEALPROD where DEAL_ID = %1").arg(id)).ToInt(), 2);
    // DEAL_SUM must equal the sum of DEALPROD_PAY over the deal's lines. The card's DEAL_SUM
    // editor shows that value formatted as ftNum182.
    const Variant total = S.Value(QStringLiteral("select sum(DEALPROD_PAY) from DEALPROD where DEAL_ID = %1").arg(id));
    EXPECT_GT(total.ToDouble(), 0);
    EXPECT_EQ(S.Value(QStringLiteral("select DEAL_SUM from DEAL where DEAL_ID = %1").arg(id)), total);
    TWinCtrl* sum = card->WinAtr->GetWinCtrlByFldName(QStringLiteral("DEAL_SUM"));
    EXPECT_EQ(sum->Edit()->text(), VarToStrByFldType(total, ftNum182));
    // OK with a null sender. The card is then destroyed before the record is reopened.
    card->OkClick(nullptr);
    card.reset();

    // Reopened: everything as saved.
    RollbackRetaining();
    // Rolling back first drops any uncommitted work, so the new card reads only what was
    // committed.
    TWinCard again(nullptr, nullptr, nullptr);
    again.InitByUser(deal, ::UserId);
    again.SetRecId(id);
    EXPECT_EQ(again.WinAtr->GetWinCtrlByFldName(QStringLiteral("DEAL_NUM"))->Edit()->text(), "Т-001");
    EXPECT_EQ(again.WinAtr->GetWinCtrlByFldName(QStringLiteral("CLIENT_ID"))->Value(), Variant(client));
    EXPECT_EQ(again.WinAtr->GetWinCtrlByFldName(QStringLiteral("DEAL_SUM"))->Edit()->text(),
              VarToStrByFldType(total, ftNum182));
    for (int i = 0; i < again.WinDetBook->Count(); ++i)
        if (again.WinDetBook->DetBook->Items(i)->Name == QStringLiteral("DealProd")) {
            auto* tab = dynamic_cast<TWinDetTbl*>(again.WinDetBook->Items(i));
            tab->WinTbl->GotoEnd();
            EXPECT_EQ(tab->WinTbl->Count(), 2);
        }
}

}  // namespace
