// The card window: its form built from the definition, OK with post and
// commit (and rollback on failure), Enter, closing with "Отменить?", NoPost,
// embedding, sizes, and the detail area's new-record and summing flow.
#include "CardsFixture.h"
#include "GuiTest.h"
#include "cards/WinCard.h"
#include "cards/WinDetTbl.h"
#include "app/FuncWin.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>

namespace {

// Each test runs with a comma as the decimal separator, and the saved one is restored after. So
// "3,25" is typed as a price and a sum shows as "6,5".
class WinCardTest : public DealsTest {
protected:
    WinCardTest() : FSep(DecimalSeparator()) { SetDecimalSeparator(u','); }
    ~WinCardTest() override { SetDecimalSeparator(FSep); }

    // A card for AObj chosen for user 0, not shown. With AParent it is embedded in that widget.
    std::unique_ptr<TWinCard> NewCard(TObj* AObj, QWidget* AParent = nullptr)
    {
        auto card = std::make_unique<TWinCard>(nullptr, nullptr, AParent);
        card->InitByUser(AObj, 0);
        return card;
    }
    // The window control of field AFldId on the card's attribute panel. It is null when the card
    // has no editor for that field.
    TWinCtrl* W(TWinCard* ACard, int AFldId) { return ACard->WinAtr->GetWinCtrlByFld(Fld(AFldId)); }
    int DealCount() { return S.Value(QStringLiteral("select count(*) from XDEAL")).ToInt(); }

private:
    QChar FSep;
};

// A step that clicks a button of the card once it is the modal window.
TModalScript::TStep Click(TWinCard* ACard, QPushButton* AButton)
{
    // Fires only when the card's own form is the modal window, not on a message box shown over it.
    return [=](QWidget* AModal) {
        if (AModal != ACard->GetForm()) return false;
        PostClick(AButton);
        return true;
    };
}

// ---------------------------------------------------------------- the form

TEST_F(WinCardTest, FormWithoutDetailsIsAttributePanelAndButtons)
{
    // The card is stored 400 wide with an attribute height of 200. Stored sizes go through ScaleX
    // and ScaleY, and 40 is added below for the button row.
    MakeDeals(false, 200);
    auto card = NewCard(Obj(D.Deal));
    QDialog* form = card->GetForm();
    EXPECT_EQ(card->WinDetBook, nullptr);
    // The stored sizes are scaled to the font in use.
    EXPECT_EQ(form->width(), ScaleX(400));
    EXPECT_EQ(form->height(), ScaleY(200) + 40);
    EXPECT_EQ(card->Height(), ScaleY(200) + 40);
    EXPECT_EQ(card->HeightAtr(), ScaleY(200));
    EXPECT_EQ(form->windowTitle(), "Сделка");
    EXPECT_EQ(card->OkButton()->text(), "ОК");
    // The buttons are 75x25 at y 7 of the button row, right-aligned: OK at width minus 166 and
    // Cancel at width minus 83. At unit scale, a 400-wide form puts them at x 234 and x 317.
    EXPECT_EQ(card->OkButton()->geometry(), QRect(ScaleX(400) - 166, 7, 75, 25));
    EXPECT_EQ(card->CancelButton()->text(), "Отмена");
    EXPECT_EQ(card->CancelButton()->geometry(), QRect(ScaleX(400) - 83, 7, 75, 25));
    // The button row starts right under the attribute panel, so OK's y in form coordinates is the
    // attribute height plus 7.
    EXPECT_EQ(card->OkButton()->mapTo(form, QPoint(0, 0)).y(), ScaleY(200) + 7);
    // Building a card does not show it.
    EXPECT_FALSE(form->isVisible());

    // Without details the attribute panel follows the form.
    card->SetHeightAtr(160);
    // 160 + 40 = 200: without a detail panel, the form height is the attribute height plus the
    // button row.
    EXPECT_EQ(card->Height(), 200);
    card->SetWidth(480);
    EXPECT_EQ(card->Width(), 480);
    card->GetForm()->show();  // a hidden window's controls follow its size when it is shown
    ProcessEvents();
    // 480 - 166 = 314: the OK button moved with the new width.
    EXPECT_EQ(card->OkButton()->x(), 480 - 166);
    card->GetForm()->hide();
}

TEST_F(WinCardTest, FormWithDetailsHasSplitterAndDetailPanel)
{
    MakeDeals(true, 200, 160);
    auto card = NewCard(Obj(D.Deal));
    ASSERT_NE(card->WinDetBook, nullptr);
    // The form height adds up attribute panel, splitter bar, detail panel and the 40 of the button
    // row.
    EXPECT_EQ(card->Height(), ScaleY(200) + TCardSplitter::BarHeight + ScaleY(160) + 40);
    EXPECT_EQ(card->HeightAtr(), ScaleY(200));
    EXPECT_EQ(card->HeightDet(), ScaleY(160));
    QTabWidget* pc = card->WinDetBook->PageControl();
    ASSERT_NE(pc, nullptr);
    card->GetForm()->show();
    ProcessEvents();
    // The tab widget sits 8 pixels inside the detail panel on every side, hence width minus 16 and
    // height minus 16.
    EXPECT_EQ(pc->geometry(), QRect(8, 8, ScaleX(400) - 16, ScaleY(160) - 16));
    EXPECT_EQ(pc->tabText(0), "Товары сделки");

    card->SetHeightDet(240);
    EXPECT_EQ(card->Height(), ScaleY(200) + TCardSplitter::BarHeight + 240 + 40);
    EXPECT_EQ(pc->height(), 240 - 16);
    card->SetHeightAtr(176);  // the detail panel takes the rest
    EXPECT_EQ(card->HeightAtr(), 176);
    // The form keeps its height: the detail panel gains what the attribute panel gives up, e.g.
    // 240 + 200 - 176 = 264 at unit scale.
    EXPECT_EQ(card->HeightDet(), 240 + ScaleY(200) - 176);
    card->GetForm()->hide();
}

TEST_F(WinCardTest, SizesSnapToMultiplesOfEight)
{
    MakeDeals(true, 200, 160);
    auto card = NewCard(Obj(D.Deal));
    int w = 413, h = 509;
    bool resize = false;
    // Both sizes are rounded down to a multiple of 8: 413 becomes 408 and 509 becomes 504. resize
    // comes back true.
    card->FormCanResize(w, h, resize);
    EXPECT_TRUE(resize);
    EXPECT_EQ(w, 408);
    EXPECT_EQ(h, 504);
    // With the width kept at its current multiple of 8, resize is expected to be true exactly when
    // the height falls in another multiple of 8 than now.
    w = card->Width() / 8 * 8;  // the same multiple of 8 as now
    h = card->Height() + 1;
    card->FormCanResize(w, h, resize);
    EXPECT_EQ(resize, card->Height() / 8 != h / 8);

    ASSERT_LT(card->HeightAtr(), 296);
    int size = 301;
    bool accept = false;
    // 301 rounds down to 296. accept is true because the attribute panel is smaller than 296.
    card->SplitterCanResize(size, accept);
    EXPECT_EQ(size, 296);
    EXPECT_TRUE(accept);
    // One pixel above the current multiple rounds back to the current size, so nothing changes and
    // accept is false.
    size = card->HeightAtr() / 8 * 8 + 1;
    card->SplitterCanResize(size, accept);
    EXPECT_EQ(size, card->HeightAtr() / 8 * 8);
    EXPECT_FALSE(accept);  // the panel has that size already

    // The user resizes the window and drags the splitter.
    card->GetForm()->show();
    ProcessEvents();
    // A user resize to 437x561 ends on multiples of 8 in both directions.
    card->GetForm()->resize(437, 561);
    ProcessEvents();
    EXPECT_EQ(card->Width() % 8, 0);
    EXPECT_EQ(card->Height() % 8, 0);
    auto* splitter = card->GetForm()->findChild<TCardSplitter*>();
    ASSERT_NE(splitter, nullptr);
    // Dragging the splitter to 229 leaves the attribute panel at 224, the multiple of 8 below.
    splitter->DragTo(229);
    EXPECT_EQ(card->HeightAtr(), 224);
    card->GetForm()->hide();
}

TEST_F(WinCardTest, ControlTreeWithAFieldOfAnotherObjectCannotBeBuilt)
{
    MakeDeals(false);
    // A deal card whose tree holds a client field. InitByName must throw, naming the field and the
    // object. A name with no card at all throws a different message.
    int bad = AddCard(D.Deal, QStringLiteral("Чужое поле"), false, QStringLiteral("Bad"));
    AddCardTree(bad,
                RootSpec({FieldSpec(QStringLiteral("EditStr"), D.ClientName, QRect(96, 8, 100, 0), QPoint(8, 10))}));
    CommitRetaining();
    TWinCard card(nullptr, nullptr, nullptr);
    EXPECT_EQ(ErrorOf([&] { card.InitByName(Obj(D.Deal), QStringLiteral("Bad")); }),
              "TAtr.GetByFld: Поле \"Наименование\" не принадлежит объекту \"Сделка\"");
    TWinCard missing(nullptr, nullptr, nullptr);
    EXPECT_EQ(ErrorOf([&] { missing.InitByName(Obj(D.Deal), QStringLiteral("Нет такой")); }),
              "Для объекта \"Сделка\" не создана карточка");
}

// ---------------------------------------------------------------- OK

TEST_F(WinCardTest, OkPostsAndCommitsTheNewRecord)
{
    MakeDeals(false);
    auto card = NewCard(Obj(D.Deal));
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    W(card.get(), D.DealNum)->Edit()->setText(QStringLiteral("D-новая"));
    W(card.get(), D.DealClient)->SetValue(2);
    int committed = 0;
    // Counts commits, so the test can check that OK commits exactly once.
    card->WinAtr->Atr->OnAfterCommit = [&](TAtr*) { ++committed; };

    TModalScript script({Click(card.get(), card->OkButton())});
    // ShowModalCard returns mrOk after the script clicks OK. The row is then visible as committed,
    // and RecId holds its new key.
    EXPECT_EQ(card->ShowModalCard(), mrOk);
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(committed, 1);
    const int id = card->RecId().ToInt();
    EXPECT_EQ(CommittedValue(QStringLiteral("select XCLIENT_ID from XDEAL where XDEAL_NUM = 'D-новая'")), 2);
    EXPECT_EQ(CommittedValue(QStringLiteral("select XDEAL_ID from XDEAL where XDEAL_NUM = 'D-новая'")), id);
}

TEST_F(WinCardTest, FailedCheckIsRolledBackAndFocusesTheFieldOnItsTabs)
{
    MakeDeals(false);
    // Quantity is made required and then cleared on stored deal 10, so OK fails the not-null
    // check.
    Fld(D.DealQty)->NotNull = true;
    auto card = NewCard(Obj(D.Deal));
    card->SetRecId(10);
    W(card.get(), D.DealQty)->Edit()->setText(QString());
    // Uncommitted work of the same transaction goes with the failed post.
    S.Exec(QStringLiteral("update XCLIENT set XCLIENT_NAME = 'Черновик' where XCLIENT_ID = 2"));

    QString error;
    bool stillOpen = false;
    // The quantity editor's grandparent holds an inner tab widget, and the date editor's
    // grandparent holds an outer one. After the error, both are expected on tab 1, where the
    // failing field is.
    QTabWidget* inner = W(card.get(), D.DealQty)->ParentWinCtrl->ParentWinCtrl->PageControl();
    int innerTab = -1, outerTab = -1;
    QTabWidget* outer = W(card.get(), D.DealDate)->ParentWinCtrl->ParentWinCtrl->PageControl();
    QString answer;
    // Steps: OK; accept the error box and keep its text; while the card is still open, record both
    // tabs, type a value and press Cancel; answer Yes to "Отменить?".
    TModalScript script({Click(card.get(), card->OkButton()), AnswerBox(QMessageBox::Ok, &error),
                         TModalScript::TStep([&](QWidget* AModal) {
                             if (AModal != card->GetForm()) return false;
                             stillOpen = card->GetForm()->isVisible();
                             innerTab = inner->currentIndex();
                             outerTab = outer->currentIndex();
                             W(card.get(), D.DealQty)->Edit()->setText(QStringLiteral("6"));
                             PostClick(card->CancelButton());
                             return true;
                         }),
                         AnswerBox(QMessageBox::Yes, &answer)});
    EXPECT_EQ(card->ShowModalCard(), mrCancel);
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(error,
              "Невозможно изменить запись для объекта \"Сделка\", т.к. для поля \"Количество\" не указано значение");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(outerTab, 1);
    EXPECT_EQ(innerTab, 1);
    EXPECT_EQ(answer, "Отменить?");
    EXPECT_EQ(S.Value(QStringLiteral("select XCLIENT_NAME from XCLIENT where XCLIENT_ID = 2")), Variant("Бета"));
    // Quantity stays 5: cancelling with Yes writes nothing.
    EXPECT_EQ(S.Value(QStringLiteral("select XDEAL_QTY from XDEAL where XDEAL_ID = 10")), Variant(5));
}

TEST_F(WinCardTest, InsertRefusedByTheDatabaseIsRolledBackAndTheNextOkInsertsOnce)
{
    MakeDeals(false);
    // A database check rather than a field rule, so the insert reaches the server and is refused
    // there.
    Ddl(QStringLiteral("alter table XDEAL add constraint CHK_XDEAL_QTY check (XDEAL_QTY >= 0)"));
    auto card = NewCard(Obj(D.Deal));
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    W(card.get(), D.DealNum)->Edit()->setText(QStringLiteral("D-77"));
    W(card.get(), D.DealQty)->Edit()->setText(QStringLiteral("-1"));
    const int before = DealCount();

    QString error;
    TModalScript script(
        {Click(card.get(), card->OkButton()), AnswerBox(QMessageBox::Ok, &error), TModalScript::TStep([&](QWidget* AModal) {
             if (AModal != card->GetForm()) return false;
             W(card.get(), D.DealQty)->Edit()->setText(QStringLiteral("3"));
             PostClick(card->OkButton());
             return true;
         })});
    EXPECT_EQ(card->ShowModalCard(), mrOk);
    ASSERT_TRUE(script.Wait());
    // The error text carries the constraint's name.
    EXPECT_TRUE(error.contains(QStringLiteral("CHK_XDEAL_QTY"))) << error.toStdString();
    EXPECT_EQ(DealCount(), before + 1);
    EXPECT_EQ(CommittedValue(QStringLiteral("select XDEAL_QTY from XDEAL where XDEAL_NUM = 'D-77'")), 3);
}

TEST_F(WinCardTest, EnterActsAsOkInAStandAloneCard)
{
    MakeDeals(false);
    auto card = NewCard(Obj(D.Deal));
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    QLineEdit* num = W(card.get(), D.DealNum)->Edit();
    num->setText(QStringLiteral("D-enter"));
    // Return is sent only once the number editor really has the focus. It then ends the modal card
    // with mrOk, like OK.
    TModalScript script({[&](QWidget* AModal) {
        if (AModal != card->GetForm()) return false;
        num->setFocus();
        if (QApplication::focusWidget() != num) return false;
        SendKey(num, Qt::Key_Return, QStringLiteral("\r"));
        return true;
    }});
    EXPECT_EQ(card->ShowModalCard(), mrOk);
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from XDEAL where XDEAL_NUM = 'D-enter'")), 1);
}

TEST_F(WinCardTest, EmbeddedCardIsVisibleAtOnceIgnoresOkAndEnterAndRefusesToClose)
{
    MakeDeals(false);
    QWidget host;
    host.resize(600, 400);
    host.show();
    // Given a parent, the card is embedded: it is shown at once, as a child widget and not a
    // window.
    auto card = NewCard(Obj(D.Deal), &host);
    QDialog* form = card->GetForm();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->parentWidget(), &host);
    EXPECT_FALSE(form->isWindow());
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    W(card.get(), D.DealNum)->Edit()->setText(QStringLiteral("D-preview"));
    const int before = DealCount();
    // OK, Return and reject all leave the embedded form visible. FormCloseQuery refuses, and no
    // deal is written.
    card->OkClick(form);
    card->FormKeyDown(Qt::Key_Return);
    form->reject();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(card->FormCloseQuery());
    EXPECT_EQ(DealCount(), before);
}

// ---------------------------------------------------------------- closing

TEST_F(WinCardTest, CancelAsksOnlyForAModifiedCardAndNoKeepsItOpen)
{
    MakeDeals(false);
    {
        auto card = NewCard(Obj(D.Deal));
        // An unmodified stored record. Cancel is expected to close it without a question.
        card->SetRecId(10);
        bool asked = false;
        TModalScript script({Click(card.get(), card->CancelButton())});
        // Any question is answered (so that the card closes) and noted.
        TModalScript watch({[&](QWidget* AModal) {
            auto* box = qobject_cast<QMessageBox*>(AModal);
            if (!box) return false;
            asked = true;
            PostClick(box->button(QMessageBox::Yes));
            return true;
        }});
        EXPECT_EQ(card->ShowModalCard(), mrCancel);
        ASSERT_TRUE(script.Wait());
        ProcessEvents();
        EXPECT_FALSE(asked);
        // No modal window is left after the card closes.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    auto card = NewCard(Obj(D.Deal));
    card->SetRecId(10);
    // Changing the number makes the card modified, so both Cancel and the close box ask.
    W(card.get(), D.DealNum)->Edit()->setText(QStringLiteral("D-изм"));
    QString first, second;
    bool openAfterNo = false;
    // Cancel asks and No keeps the card open. The close box then asks the same question, and Yes
    // closes with mrCancel. Deal 10 keeps its number "D-10".
    TModalScript script({Click(card.get(), card->CancelButton()), AnswerBox(QMessageBox::No, &first),
                         TModalScript::TStep([&](QWidget* AModal) {
                             if (AModal != card->GetForm()) return false;
                             openAfterNo = card->GetForm()->isVisible();
                             // The window's close box (posted: it asks, and the script answers).
                             QMetaObject::invokeMethod(card->GetForm(), &QWidget::close, Qt::QueuedConnection);
                             return true;
                         }),
                         AnswerBox(QMessageBox::Yes, &second)});
    EXPECT_EQ(card->ShowModalCard(), mrCancel);
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(first, "Отменить?");
    EXPECT_EQ(second, "Отменить?");
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(S.Value(QStringLiteral("select XDEAL_NUM from XDEAL where XDEAL_ID = 10")), Variant("D-10"));
}

TEST_F(WinCardTest, NoPostClosesWithOkAndWritesNothing)
{
    MakeDeals(false);
    auto card = NewCard(Obj(D.Deal));
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    // With NoPost, OK closes with mrOk but writes nothing. The editor still holds the typed value
    // afterwards.
    card->NoPost = true;
    W(card.get(), D.DealNum)->Edit()->setText(QStringLiteral("D-none"));
    const int before = DealCount();
    TModalScript script({Click(card.get(), card->OkButton())});
    EXPECT_EQ(card->ShowModalCard(), mrOk);
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(DealCount(), before);
    EXPECT_EQ(W(card.get(), D.DealNum)->Value(), Variant("D-none"));
}

// ---------------------------------------------------------------- details

TEST_F(WinCardTest, NewRecordIsCommittedBeforeItsFirstChildCardOpensAndSumsFollow)
{
    // MakeDeals(true) gives the deal card a products detail tab.
    MakeDeals(true);
    auto card = NewCard(Obj(D.Deal));
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    W(card.get(), D.DealNum)->Edit()->setText(QStringLiteral("D-200"));
    auto* tab = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->WinTbl, nullptr);

    int committedAtChildCard = -1;
    Variant childParent;
    // Waits for the child card by its title. At that moment it reads the committed count, expected
    // 1: the new deal is posted and committed before its first child card opens.
    TModalScript script({[&](QWidget* AModal) {
        auto* form = qobject_cast<QDialog*>(AModal);
        if (!form || form->windowTitle() != QStringLiteral("Товары сделки")) return false;
        committedAtChildCard = CommittedValue(QStringLiteral("select count(*) from XDEAL where XDEAL_NUM = 'D-200'"));
        QList<QLineEdit*> edits = form->findChildren<QLineEdit*>();
        // Deal, quantity, price, amount in tree order.
        std::sort(edits.begin(), edits.end(), [](QLineEdit* A, QLineEdit* B) { return A->y() < B->y(); });
        // The first editor shows the parent, i.e. the new deal's number.
        childParent = edits[0]->text();
        edits[1]->setText(QStringLiteral("2"));
        // Quantity 2 and price 3,25 give the amount 6.5 looked up below.
        edits[2]->setText(QStringLiteral("3,25"));
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("ОК")) PostClick(b);
        return true;
    }});
    tab->WinTbl->Add();
    ASSERT_TRUE(script.Wait());

    EXPECT_EQ(committedAtChildCard, 1);
    EXPECT_EQ(childParent, Variant("D-200"));
    const int id = card->RecId().ToInt();
    // After the save the card holds a stored record. The grid's parent id is its new key, and the
    // grid lists the one child.
    EXPECT_FALSE(card->WinAtr->Atr->New);
    EXPECT_EQ(S.Value(QStringLiteral("select XDEAL_ID from XPROD where XPROD_AMOUNT = 6.5")), Variant(id));
    EXPECT_EQ(tab->WinTbl->ParentId(), Variant(id));
    EXPECT_EQ(tab->WinTbl->Count(), 1);
    // The summing field follows the detail change.
    EXPECT_EQ(W(card.get(), D.DealSum)->Edit()->text(), "6,5");
    // Refreshing the sum does not mark the card modified.
    EXPECT_FALSE(card->WinAtr->Atr->Modified());
}

TEST_F(WinCardTest, FailedSaveOfTheNewParentOpensNoChildCard)
{
    MakeDeals(true);
    auto card = NewCard(Obj(D.Deal));
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    // Typing and then clearing leaves the required number null on a record marked for insert.
    W(card.get(), D.DealNum)->Edit()->setText(QStringLiteral("x"));
    W(card.get(), D.DealNum)->Edit()->setText(QString());  // not null, marked for insert
    auto* tab = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
    const int before = DealCount();
    // Add first tries to save the new deal. The check fails with the insert message, so no child
    // card opens, no row is written and the record stays new.
    EXPECT_EQ(ErrorOf([&] { tab->WinTbl->Add(); }),
              "Невозможно добавить запись для объекта \"Сделка\", т.к. для поля \"Номер\" не указано значение");
    ProcessEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(DealCount(), before);
    EXPECT_TRUE(card->WinAtr->Atr->New);
}

TEST_F(WinCardTest, EditingAChildRefreshesTheSumOfTheLoadedRecord)
{
    MakeDeals(true);
    auto card = NewCard(Obj(D.Deal));
    // Deal 10 has two products whose amounts sum to 17.
    card->SetRecId(10);
    auto* tab = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
    tab->WinTbl->GotoEnd();  // rows are fetched as they are shown
    ASSERT_EQ(tab->WinTbl->Count(), 2);
    EXPECT_EQ(W(card.get(), D.DealSum)->Edit()->text(), "17");
    QTableView* grid = tab->WinTbl->Grid();
    // The first row becomes the focused product, which Edit opens in its card.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    ASSERT_FALSE(tab->WinTbl->FocusedRecId().IsNull());

    TModalScript script({[&](QWidget* AModal) {
        auto* form = qobject_cast<QDialog*>(AModal);
        if (!form || form->windowTitle() != QStringLiteral("Товары сделки")) return false;
        QList<QLineEdit*> edits = form->findChildren<QLineEdit*>();
        std::sort(edits.begin(), edits.end(), [](QLineEdit* A, QLineEdit* B) { return A->y() < B->y(); });
        edits[2]->setText(QStringLiteral("100"));  // the price of the focused product
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("ОК")) PostClick(b);
        return true;
    }});
    tab->WinTbl->Edit();
    ASSERT_TRUE(script.Wait());
    const int sum = S.Value(QStringLiteral("select XDEAL_SUM from XDEAL where XDEAL_ID = 10")).ToInt();
    // Which product is focused depends on row order, so either new sum is accepted. The editor
    // must show the stored sum, and the card stays unmodified.
    EXPECT_TRUE(sum == 210 || sum == 107) << sum;  // whichever product was focused
    EXPECT_EQ(W(card.get(), D.DealSum)->Edit()->text(), QString::number(sum));
    EXPECT_FALSE(card->WinAtr->Atr->Modified());
}

TEST_F(WinCardTest, PersonalCardAndPersonalDetailSetAreShownTogether)
{
    MakeDeals(true);
    int usr = C.AddUsr(QStringLiteral("ivan"));
    // A personal card (240 wide, 48 attribute, 96 detail) holding only the number field, linked to
    // the user.
    int own = AddCard(D.Deal, QStringLiteral("Своя"), false, QStringLiteral("Own"), 240, 48, 96);
    AddCardTree(own, RootSpec({FieldSpec(QStringLiteral("EditStr"), D.DealNum, QRect(96, 8, 100, 0), QPoint(8, 10))}));
    AddUsrCard(usr, own);
    // A personal set with the products link and the clients' deals link.
    int book = AddDetBook(D.Deal, QStringLiteral("Своя"), false);
    AddDetDep(book, D.DepDealProd);
    AddUsrDet(usr, book);
    CommitRetaining();

    TWinCard card(nullptr, nullptr, nullptr);
    // Choosing by user picks the personal card and the personal set. The sizes follow the personal
    // card, and the client field has no editor because the card's tree lacks it.
    card.InitByUser(Obj(D.Deal), usr);
    EXPECT_EQ(card.Card->Id, own);
    EXPECT_EQ(card.Width(), ScaleX(240));
    EXPECT_EQ(card.Height(), ScaleY(48) + TCardSplitter::BarHeight + ScaleY(96) + 40);
    ASSERT_NE(card.WinDetBook, nullptr);
    EXPECT_EQ(card.WinDetBook->DetBook->Id, book);
    EXPECT_EQ(W(&card, D.DealClient), nullptr);
}

}  // namespace

namespace {

TEST_F(WinCardTest, OkRefusesWhileAnEditorHoldsATextThatIsNoValue)
{
    MakeDeals(false);
    auto card = NewCard(Obj(D.Deal));
    card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
    W(card.get(), D.DealNum)->Edit()->setText(QStringLiteral("D-текст"));
    QLineEdit* qty = W(card.get(), D.DealQty)->Edit();
    QTabWidget* inner = W(card.get(), D.DealQty)->ParentWinCtrl->ParentWinCtrl->PageControl();
    QTabWidget* outer = W(card.get(), D.DealDate)->ParentWinCtrl->ParentWinCtrl->PageControl();
    const int before = DealCount();

    QString typed, refused, clicked;
    bool focused = false;
    int innerTab = -1, outerTab = -1;
    // Steps: type "5x", which shows its own message at once. Press Return in the number editor:
    // refused. Click OK with the mouse while quantity has the focus: refused with the same text.
    // Check that focus is back on quantity with both tabs on 1 and nothing written. Then type 5
    // and OK, which inserts one row.
    TModalScript script({[&](QWidget* AModal) {
                             if (AModal != card->GetForm()) return false;
                             qty->setText(QStringLiteral("5x"));  // the keystroke's own message comes first
                             return true;
                         },
                         AnswerBox(QMessageBox::Ok, &typed),
                         [&](QWidget* AModal) {
                             if (AModal != card->GetForm()) return false;
                             // Enter: the card's OK.
                             PressKey(W(card.get(), D.DealNum)->Edit(), Qt::Key_Return);
                             return true;
                         },
                         AnswerBox(QMessageBox::Ok, &refused),
                         [&](QWidget* AModal) {
                             if (AModal != card->GetForm()) return false;
                             // A click on OK, from the editor, refuses it as well.
                             card->GetForm()->activateWindow();
                             if (QApplication::activeWindow() != card->GetForm()) return false;
                             qty->setFocus();
                             // A real click: the button would take the focus.
                             QTest::mouseClick(card->OkButton(), Qt::LeftButton);
                             return true;
                         },
                         AnswerBox(QMessageBox::Ok, &clicked),
                         [&](QWidget* AModal) {
                             if (AModal != card->GetForm()) return false;
                             focused = card->GetForm()->focusWidget() == qty;
                             innerTab = inner->currentIndex();
                             outerTab = outer->currentIndex();
                             EXPECT_EQ(DealCount(), before) << "nothing written";
                             qty->setText(QStringLiteral("5"));
                             PostClick(card->OkButton());
                             return true;
                         }});
    EXPECT_EQ(card->ShowModalCard(), mrOk);
    ASSERT_TRUE(script.Wait());
    EXPECT_FALSE(typed.isEmpty());
    EXPECT_EQ(refused, "Поле \"Количество\" заполнено неверно: \"5x\" не является его значением. "
                       "Исправьте значение или очистите поле.");
    // Return and the mouse click on OK are refused with the same message.
    EXPECT_EQ(clicked, refused);
    EXPECT_TRUE(focused);
    EXPECT_EQ(outerTab, 1);
    EXPECT_EQ(innerTab, 1);
    EXPECT_EQ(DealCount(), before + 1);
    EXPECT_EQ(CommittedValue(QStringLiteral("select XDEAL_QTY from XDEAL where XDEAL_NUM = 'D-текст'")), 5);
}

TEST_F(WinCardTest, ACardOpensWithTheFocusInItsFirstEditorAlsoOverDetailGrids)
{
    MakeDeals(true);
    // Runs once for a new record and once for stored deal 10.
    for (bool isNew : {true, false}) {
        SCOPED_TRACE(isNew ? "new record" : "stored record");
        auto card = NewCard(Obj(D.Deal));
        if (isNew)
            card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
        else
            card->SetRecId(10);
        QWidget* focus = nullptr;
        TModalScript script({[&](QWidget* AModal) {
            // Waits until the card is modal and some widget already holds the focus.
            if (AModal != card->GetForm() || !QApplication::focusWidget()) return false;
            focus = QApplication::focusWidget();
            PostClick(card->CancelButton());
            return true;
        }});
        card->ShowModalCard();
        ASSERT_TRUE(script.Wait());
        // The key is read-only: the number is the first editor that takes input.
        EXPECT_EQ(focus, W(card.get(), D.DealNum)->Edit());
    }
}

}  // namespace
