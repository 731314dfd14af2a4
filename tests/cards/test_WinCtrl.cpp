// Card controls on a real deal card: kinds and geometry, values by kind,
// editor <-> record notification, read-only states, the reference picker and
// focusing through tabs.
#include "CardsFixture.h"
#include "GuiTest.h"
#include "cards/WinCard.h"
#include "app/FuncWin.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>

namespace {

class WinCtrlTest : public DealsTest {
protected:
    // Saves the separator in effect before switching to a comma, so the destructor can put it
    // back; the expected texts in these tests, such as "1,5" and "3,5", depend on the comma.
    WinCtrlTest() : FSep(DecimalSeparator()) { SetDecimalSeparator(u','); }
    ~WinCtrlTest() override { SetDecimalSeparator(FSep); }

    // The deal card with deal ARecId loaded, or a new deal when Null.
    std::unique_ptr<TWinCard> DealCard(const Variant& ARecId)
    {
        // The card is built without parent windows and initialised for the deal object. Its
        // attribute panel is then either filled with defaults or loaded from a record, so each
        // test starts from one of these two states.
        auto card = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
        card->InitByUser(Obj(D.Deal), 0);
        if (ARecId.IsNull())
            card->WinAtr->InitDefaultValues(nullptr, Variant::Null());
        else
            card->SetRecId(ARecId);
        return card;
    }
    // W returns the editor node bound to a field and Item returns the record's attribute item for
    // the same field; both resolve the id through Fld, and tests compare the two to see what
    // crossed between editor and record.
    TWinCtrl* W(TWinCard* ACard, int AFldId) { return ACard->WinAtr->GetWinCtrlByFld(Fld(AFldId)); }
    TAtrItem* Item(TWinCard* ACard, int AFldId) { return ACard->WinAtr->Atr->GetByFld(Fld(AFldId)); }

private:
    // Separator in effect before the fixture ran, restored on teardown.
    QChar FSep;
};

TEST_F(WinCtrlTest, EveryKindIsBuiltAtItsStoredGeometryWithItsLabel)
{
    MakeDeals(false);
    auto card = DealCard(Variant::Null());
    TWinCtrl* num = W(card.get(), D.DealNum);
    ASSERT_NE(num->Edit(), nullptr);
    // Stored geometry is scaled to the font in use.
    EXPECT_EQ(num->WinControl->geometry().topLeft(), QPoint(ScaleX(96), ScaleY(30)));
    EXPECT_EQ(num->WinControl->width(), ScaleX(160));
    EXPECT_EQ(num->WinControl->height(), num->WinControl->sizeHint().height());  // natural height
    EXPECT_FALSE(num->ShowButton());
    EXPECT_EQ(num->LabelCtrl->text(), "Номер");
    EXPECT_EQ(num->LabelCtrl->pos(), QPoint(ScaleX(8), ScaleY(32)));
    EXPECT_EQ(num->FieldName, "XDEAL_NUM");

    TWinCtrl* client = W(card.get(), D.DealClient);
    EXPECT_TRUE(client->ShowButton());
    // A reference editor's line edit stays read-only even on an editable card; the value comes
    // only through the picker button.
    EXPECT_TRUE(client->Edit()->isReadOnly());  // a reference is only chosen, never typed
    EXPECT_EQ(client->SelectObj, Obj(D.Client));

    TWinCtrl* done = W(card.get(), D.DealDone);
    ASSERT_NE(done->CheckBox(), nullptr);
    EXPECT_EQ(done->WinControl->geometry(), QRect(ScaleX(96), ScaleY(74), ScaleX(16), ScaleY(17)));

    TWinCtrl* date = W(card.get(), D.DealDate);
    ASSERT_NE(date->DateEdit(), nullptr);
    EXPECT_EQ(date->WinControl->geometry(), QRect(ScaleX(96), ScaleY(8), ScaleX(120), ScaleY(21)));
    // The date editor sits on a tab sheet whose parent node is the page control. The tab has no
    // label of its own, because its caption is the tab text.
    TWinCtrl* tab = date->ParentWinCtrl;
    EXPECT_EQ(tab->Ctrl->CtrlType, ctTabSheet);
    EXPECT_EQ(tab->Caption(), "Даты");
    EXPECT_EQ(tab->LabelCtrl, nullptr);
    TWinCtrl* page = tab->ParentWinCtrl;
    ASSERT_NE(page->PageControl(), nullptr);
    EXPECT_EQ(page->WinControl->geometry(), QRect(ScaleX(8), ScaleY(120), ScaleX(380), ScaleY(76)));
    EXPECT_EQ(page->PageControl()->count(), 2);
    EXPECT_EQ(date->WinControl->parentWidget(), tab->WinControl);
    // The root stands for the attribute panel.
    EXPECT_EQ(page->ParentWinCtrl, card->WinAtr->GetRootWinCtrl());
    EXPECT_EQ(card->WinAtr->GetRootWinCtrl()->WinControl, page->WinControl->parentWidget());

    // SetCaption on a tab sheet rewrites its tab text, at index 0 here because this sheet is the
    // first page. On a plain editor it rewrites the label.
    tab->SetCaption(QStringLiteral("Сроки"));
    EXPECT_EQ(page->PageControl()->tabText(0), "Сроки");
    num->SetCaption(QStringLiteral("№"));
    EXPECT_EQ(num->LabelCtrl->text(), "№");
    // Looking a node up by field name gives the same node as looking it up by field id.
    EXPECT_EQ(card->WinAtr->GetWinCtrlByFldName(QStringLiteral("XDEAL_QTY")), W(card.get(), D.DealQty));
}

TEST_F(WinCtrlTest, LoadingShowsEveryValueButMarksNothingAndRaisesNoChange)
{
    MakeDeals(false);
    auto card = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
    card->InitByUser(Obj(D.Deal), 0);
    int changes = 0;
    // Walks the whole node tree through range-for over each node's children, so a change raised by
    // any editor is counted. The std::function is needed so the lambda can call itself.
    std::function<void(TWinCtrl*)> hook = [&](TWinCtrl* N) {
        N->OnChange = [&](TWinCtrl*) { ++changes; };
        for (const auto& c : *N) hook(c.get());
    };
    hook(card->WinAtr->GetRootWinCtrl());

    card->SetRecId(10);
    EXPECT_EQ(W(card.get(), D.DealId)->Edit()->text(), "10");
    EXPECT_EQ(W(card.get(), D.DealNum)->Edit()->text(), "D-10");
    EXPECT_EQ(W(card.get(), D.DealClient)->Edit()->text(), "Альфа");
    // The reference editor shows the text of the referenced record's main field, while its Value
    // stays the record id.
    EXPECT_EQ(W(card.get(), D.DealClient)->Value(), Variant(1));
    EXPECT_EQ(W(card.get(), D.DealDone)->CheckBox()->checkState(), Qt::Checked);
    EXPECT_EQ(W(card.get(), D.DealSum)->Edit()->text(), "17");
    // Fractional values are shown with the comma that the fixture set as the separator.
    EXPECT_EQ(W(card.get(), D.DealDisc)->Edit()->text(), "1,5");
    EXPECT_EQ(W(card.get(), D.DealQty)->Edit()->text(), "5");
    TDateCheckEdit* date = W(card.get(), D.DealDate)->DateEdit();
    EXPECT_TRUE(date->Checked());
    EXPECT_EQ(date->Date(), QDate(2024, 1, 10));

    EXPECT_EQ(changes, 0);
    for (TAtrItem* item : *card->WinAtr->Atr) EXPECT_FALSE(item->Modified) << item->Fld->Field.toStdString();
    EXPECT_FALSE(card->WinAtr->Atr->Modified());

    // Defaults of a new record neither.
    auto fresh = DealCard(Variant::Null());
    EXPECT_FALSE(fresh->WinAtr->Atr->Modified());
    // A new record's flag has no value, so its checkbox starts partially checked.
    EXPECT_EQ(W(fresh.get(), D.DealDone)->CheckBox()->checkState(), Qt::PartiallyChecked);
}

TEST_F(WinCtrlTest, TypedTextReachesTheItemAndIsNotEchoedBackIntoItsEditor)
{
    MakeDeals(false);
    auto card = DealCard(Variant::Null());
    TWinCtrl* disc = W(card.get(), D.DealDisc);
    int changes = 0;
    disc->OnChange = [&](TWinCtrl* ASender) {
        EXPECT_EQ(ASender, disc);
        ++changes;
    };

    TypeText(disc->Edit(), QStringLiteral("1.556"));  // the full stop becomes the separator
    EXPECT_EQ(disc->Edit()->text(), "1,556");         // not rewritten as the stored 1,56
    EXPECT_EQ(Item(card.get(), D.DealDisc)->Value(), Variant(1.56));
    EXPECT_TRUE(Item(card.get(), D.DealDisc)->Modified);
    // Typing marks the item Modified but leaves its ChangeType at ctNone.
    EXPECT_EQ(Item(card.get(), D.DealDisc)->ChangeType, ctNone);
    EXPECT_EQ(changes, 5);

    TWinCtrl* qty = W(card.get(), D.DealQty);
    // Setting the text directly also reaches the item, and empty text gives a Null value.
    qty->Edit()->setText(QStringLiteral("7"));
    EXPECT_EQ(Item(card.get(), D.DealQty)->Value(), Variant(7));
    qty->Edit()->setText(QString());
    EXPECT_TRUE(Item(card.get(), D.DealQty)->Value().IsNull());
}

TEST_F(WinCtrlTest, DecimalSeparatorFilterOnlyInNumericEditors)
{
    MakeDeals(false);
    auto card = DealCard(Variant::Null());
    TWinCtrl* disc = W(card.get(), D.DealDisc);
    TWinCtrl* qty = W(card.get(), D.DealQty);
    // Each case gives the separator, the typed key, the key expected after filtering, and whether
    // it goes to the fractional editor. For example, with separator '.', a typed ',' becomes '.';
    // the integer editor leaves a typed '.' as it is.
    const struct {
        QChar Sep, Typed, Expected;
        bool Numeric;
    } cases[] = {
        {u',', u'.', u',', true}, {u',', u',', u',', true}, {u'.', u',', u'.', true}, {u',', u'.', u'.', false}};
    for (const auto& c : cases) {
        SetDecimalSeparator(c.Sep);
        QChar key = c.Typed;
        (c.Numeric ? disc : qty)->OnKeyPress(nullptr, key);
        EXPECT_EQ(key, c.Expected) << "sep " << QString(c.Sep).toStdString() << " typed "
                                   << QString(c.Typed).toStdString();
    }
}

TEST_F(WinCtrlTest, TextThatDoesNotConvertIsShownAsErrorAndTheItemKeepsItsValue)
{
    MakeDeals(false);
    auto card = DealCard(10);
    TWinCtrl* qty = W(card.get(), D.DealQty);
    QString error;
    // The script answers the modal message box with Ok and records its text. It is set up before
    // typing because the box opens inside the keystroke.
    TModalScript script({AnswerBox(QMessageBox::Ok, &error)});
    TypeText(qty->Edit(), QStringLiteral("x"));
    ASSERT_TRUE(script.Wait());
    // The message quotes the whole editor text, the loaded "5" plus the typed "x". The item keeps
    // 5 and is not marked.
    EXPECT_EQ(error, "'5x' is not a valid integer value");
    EXPECT_EQ(Item(card.get(), D.DealQty)->Value(), Variant(5));
    EXPECT_EQ(Item(card.get(), D.DealQty)->ChangeType, ctNone);
    EXPECT_FALSE(Item(card.get(), D.DealQty)->Modified);
}

TEST_F(WinCtrlTest, CheckBoxStartsGrayedAndClicksNeverBringNullBack)
{
    MakeDeals(false);
    auto card = DealCard(Variant::Null());
    TWinCtrl* done = W(card.get(), D.DealDone);
    EXPECT_EQ(done->CheckBox()->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(done->Value().IsNull());

    const Qt::CheckState expected[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
    for (Qt::CheckState state : expected) {
        done->CheckBox()->click();
        EXPECT_EQ(done->CheckBox()->checkState(), state);
        EXPECT_EQ(Item(card.get(), D.DealDone)->Value(), Variant(state == Qt::Checked));
    }
    EXPECT_TRUE(Item(card.get(), D.DealDone)->Modified);
    done->SetValue(Variant::Null());
    EXPECT_EQ(done->CheckBox()->checkState(), Qt::PartiallyChecked);
}

TEST_F(WinCtrlTest, DateEditorUncheckedMeansNoValue)
{
    MakeDeals(false);
    auto card = DealCard(10);
    TWinCtrl* date = W(card.get(), D.DealDate);
    EXPECT_EQ(date->Value(), Variant(EncodeDate(2024, 1, 10)));
    date->DateEdit()->DateEdit()->setDate(QDate(2024, 2, 29));
    EXPECT_EQ(Item(card.get(), D.DealDate)->Value(), Variant(EncodeDate(2024, 2, 29)));
    // Unchecking the date's own checkbox disables the date field and clears the item to Null.
    date->DateEdit()->CheckBox()->click();
    EXPECT_FALSE(date->DateEdit()->Checked());
    EXPECT_FALSE(date->DateEdit()->DateEdit()->isEnabled());
    EXPECT_TRUE(Item(card.get(), D.DealDate)->Value().IsNull());

    // Shown from the record: one change, the complete value.
    std::vector<Variant> seen;
    // From here on, only changes made by the record are collected.
    date->OnChange = [&](TWinCtrl* N) { seen.push_back(N->Value()); };
    Item(card.get(), D.DealDate)->SetValue(Variant::FromDate(EncodeDate(2023, 12, 31)));
    EXPECT_TRUE(date->DateEdit()->Checked());
    EXPECT_EQ(date->DateEdit()->Date(), QDate(2023, 12, 31));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Variant(EncodeDate(2023, 12, 31)));
}

TEST_F(WinCtrlTest, RecalculatedFormulaShowsInItsEditor)
{
    MakeDeals(false);
    auto card = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
    card->InitByUser(Obj(D.Prod), 0);
    // Defaults for a new product under deal 10 through the deal-product link fill the product's
    // deal reference with 10, shown as the deal's number "D-10".
    card->WinAtr->InitDefaultValues(ObjList->GetObjLinkById(D.DepDealProd), 10);
    TWinCtrl* qty = W(card.get(), D.ProdQty);
    TWinCtrl* price = W(card.get(), D.ProdPrice);
    TWinCtrl* amount = W(card.get(), D.ProdAmount);
    EXPECT_EQ(W(card.get(), D.ProdDeal)->Value(), Variant(10));
    EXPECT_EQ(W(card.get(), D.ProdDeal)->Edit()->text(), "D-10");
    TypeText(qty->Edit(), QStringLiteral("2"));
    TypeText(price->Edit(), QStringLiteral("3,5"));
    EXPECT_EQ(amount->Edit()->text(), "7");
    EXPECT_EQ(Item(card.get(), D.ProdAmount)->Value(), Variant(7.0));
    price->Edit()->setText(QStringLiteral("4"));
    EXPECT_EQ(amount->Edit()->text(), "8");
}

TEST_F(WinCtrlTest, ReferenceEditorShowsTheMainFieldAndTakesEveryNewId)
{
    MakeDeals(false);
    auto card = DealCard(Variant::Null());
    TWinCtrl* client = W(card.get(), D.DealClient);
    TAtrItem* item = Item(card.get(), D.DealClient);

    // Unlike loading, SetValue on the editor writes through to the item and marks it Modified.
    client->SetValue(1);
    EXPECT_EQ(client->Edit()->text(), "Альфа");
    EXPECT_EQ(item->Value(), Variant(1));
    EXPECT_TRUE(item->Modified);

    // Another record whose main field reads the same.
    client->SetValue(3);
    EXPECT_EQ(client->Edit()->text(), "Альфа");
    EXPECT_EQ(item->Value(), Variant(3));
    EXPECT_EQ(client->Value(), Variant(3));

    client->SetValue(Variant::Null());
    EXPECT_EQ(client->Edit()->text(), QString());
    EXPECT_TRUE(client->Value().IsNull());
    EXPECT_TRUE(item->Value().IsNull());

    // GetObjText resolves an id to its main-field text, and gives an empty string for an id with
    // no record.
    EXPECT_EQ(client->GetObjText(2), "Бета");
    EXPECT_EQ(client->GetObjText(999), QString());  // no such record: no text
}

// Chooses the row of the picker's grid whose first cell reads AText.
TModalScript::TStep PickRow(const QString& AText, QString* ACaption)
{
    // The step returns false when the modal has no grid or the grid is still empty. Otherwise it
    // records the window title and scans every cell, row by row. At the first cell that matches,
    // it selects that cell and clicks the button whose text is "ОК".
    return [=](QWidget* AModal) {
        auto* grid = AModal->findChild<QTableView*>();
        if (!grid || !grid->model() || grid->model()->rowCount() == 0) return false;
        *ACaption = AModal->windowTitle();
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->index(r, c).data().toString() == AText) {
                    grid->setCurrentIndex(grid->model()->index(r, c));
                    for (QPushButton* b : AModal->findChildren<QPushButton*>())
                        if (b->text() == QStringLiteral("ОК")) PostClick(b);
                    return true;
                }
        return false;
    };
}

TEST_F(WinCtrlTest, F2OpensThePickerUnlessReadOnlyAndTheChoiceReachesTheItem)
{
    MakeDeals(false);
    auto card = DealCard(10);
    TWinCtrl* client = W(card.get(), D.DealClient);
    QString caption;
    TModalScript script({PickRow(QStringLiteral("Бета"), &caption)});
    // F2 in the reference editor opens the picker as a modal. The script picks "Бета", and the
    // choice arrives as id 2.
    SendKey(client->Edit(), Qt::Key_F2);
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(caption, "Клиент");  // the editor's caption
    EXPECT_EQ(client->Edit()->text(), "Бета");
    EXPECT_EQ(Item(card.get(), D.DealClient)->Value(), Variant(2));
    EXPECT_TRUE(card->WinAtr->Atr->Modified());

    // Once read-only, the button is hidden and F2 opens nothing. ProcessEvents lets any pending
    // event run before the test checks that no modal window is open.
    client->SetReadOnly(true);
    EXPECT_FALSE(client->ShowButton());
    SendKey(client->Edit(), Qt::Key_F2);
    ProcessEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Item(card.get(), D.DealClient)->Value(), Variant(2));
}

TEST_F(WinCtrlTest, ReadOnlyStatesByKind)
{
    MakeDeals(false);
    auto card = DealCard(Variant::Null());
    // A read-only editor is expected to take the palette's Button colour as its Base colour; an
    // editable one keeps the normal Base colour.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor window = QApplication::palette().color(QPalette::Base);
    for (bool ro : {true, false}) {
        TWinCtrl* num = W(card.get(), D.DealNum);
        num->SetReadOnly(ro);
        EXPECT_EQ(num->Edit()->isReadOnly(), ro);
        EXPECT_EQ(num->Edit()->palette().color(QPalette::Base), ro ? face : window);

        TWinCtrl* client = W(card.get(), D.DealClient);
        client->SetReadOnly(ro);
        // The reference editor's text stays read-only in both states; only its button follows the
        // flag.
        EXPECT_TRUE(client->Edit()->isReadOnly());
        EXPECT_EQ(client->ShowButton(), !ro);
        EXPECT_EQ(client->Edit()->palette().color(QPalette::Base), ro ? face : window);

        // Date and checkbox editors cannot be made read-only as such, so they are disabled
        // instead, while ReadOnly() still reports the flag.
        for (int fld : {D.DealDate, D.DealDone}) {
            TWinCtrl* w = W(card.get(), fld);
            w->SetReadOnly(ro);
            EXPECT_EQ(w->WinControl->isEnabled(), !ro);
            EXPECT_EQ(w->ReadOnly(), ro);
        }
        // A tab sheet records the flag but keeps its widget enabled, so its pages can still be
        // switched.
        TWinCtrl* tab = W(card.get(), D.DealDate)->ParentWinCtrl;
        tab->SetReadOnly(ro);
        EXPECT_EQ(tab->ReadOnly(), ro);
        EXPECT_TRUE(tab->WinControl->isEnabled());
    }
    // The root node has control type 0, which SetReadOnly rejects with this message; ErrorOf
    // returns the text of the error raised.
    EXPECT_EQ(ErrorOf([&] { card->WinAtr->GetRootWinCtrl()->SetReadOnly(true); }),
              "TWinCtrl.SetReadOnly: Неизвестный тип контрола 0");

    // The card applies ROAdd for a new record and ROEdt for a loaded one.
    TCtrl* disc = CtrlOfFld(card->Card.get(), D.DealDisc);
    // After ROAdd is set on the discount control, ApplyReadOnly on the new card locks it. Loading
    // record 10 through WinAtr applies the loaded-record rule, which unlocks it. The id stays
    // locked in both states.
    disc->ROAdd = true;
    card->WinAtr->ApplyReadOnly();
    EXPECT_TRUE(W(card.get(), D.DealDisc)->ReadOnly());
    EXPECT_TRUE(W(card.get(), D.DealId)->ReadOnly());
    card->WinAtr->SetRecId(10);
    EXPECT_FALSE(W(card.get(), D.DealDisc)->ReadOnly());
    EXPECT_TRUE(W(card.get(), D.DealId)->ReadOnly());
}

TEST_F(WinCtrlTest, FocusingAControlActivatesEveryTabOnTheWay)
{
    MakeDeals(false);
    auto card = DealCard(10);
    TWinCtrl* qty = W(card.get(), D.DealQty);
    // Quantity sits on a tab of an inner page control, which in turn sits on a tab of an outer
    // page control: two levels up, then four.
    QTabWidget* inner = qty->ParentWinCtrl->ParentWinCtrl->PageControl();
    QTabWidget* outer = qty->ParentWinCtrl->ParentWinCtrl->ParentWinCtrl->ParentWinCtrl->PageControl();
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    // The form is shown and activated so that real focus can be given; both page controls start on
    // their first tab.
    card->GetForm()->show();
    card->GetForm()->activateWindow();
    ProcessEvents();
    EXPECT_EQ(outer->currentIndex(), 0);
    EXPECT_EQ(inner->currentIndex(), 0);

    // SetFocus switches both page controls to the tab holding the editor before it returns. The
    // keyboard focus itself is only checked after events are processed.
    qty->SetFocus();
    EXPECT_EQ(outer->currentIndex(), 1);
    EXPECT_EQ(inner->currentIndex(), 1);
    ProcessEvents();
    EXPECT_TRUE(qty->WinControl->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), qty->WinControl.data());
    card->GetForm()->hide();
}

}  // namespace

namespace {

// Same fixture and helpers as WinCtrlTest.
class EntryTest : public WinCtrlTest {};

TEST_F(EntryTest, TextThatIsNoNumberIsMarkedAndLeavingTheEditorShowsTheValueAgain)
{
    MakeDeals(false);
    auto card = DealCard(10);
    TWinCtrl* disc = W(card.get(), D.DealDisc);
    TAtrItem* item = Item(card.get(), D.DealDisc);
    card->GetForm()->show();
    card->GetForm()->activateWindow();
    // The checks below depend on focus, so the form must be the active window first.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == card->GetForm(); }));

    // Digits grouped by blanks are one number.
    disc->Edit()->setFocus();
    // Blanks and no-break spaces between digit groups are accepted, so "1 000,5" gives 1000.5.
    disc->Edit()->setText(QStringLiteral("1 000,5"));
    EXPECT_EQ(item->Value(), Variant(1000.5));
    disc->Edit()->setText(QStringLiteral("1\u00A0234"));
    EXPECT_EQ(item->Value(), Variant(1234.0));
    EXPECT_TRUE(disc->TextIsValue());
    // While the text matches the value, the editor has no invalid mark.
    EXPECT_NE(disc->Edit()->palette().color(QPalette::Base), kInvalidTextColor);

    // A keystroke that makes the text no number: the message, then the
    // editor says that its text is not the value.
    QString message;
    {
        // The script is scoped so it is finished and gone before the checks that follow.
        TModalScript box({AnswerBox(QMessageBox::Ok, &message)});
        TypeText(disc->Edit(), QStringLiteral("x"));
        ASSERT_TRUE(box.Wait());
    }
    EXPECT_FALSE(message.isEmpty());
    // The refused keystroke stays in the text while the item keeps 1234. The editor shows the
    // invalid colour, and its tooltip names the field.
    EXPECT_EQ(disc->Edit()->text(), "1\u00A0234x");
    EXPECT_EQ(item->Value(), Variant(1234.0));
    EXPECT_FALSE(disc->TextIsValue());
    EXPECT_EQ(disc->Edit()->palette().color(QPalette::Base), kInvalidTextColor);
    EXPECT_TRUE(disc->Edit()->toolTip().contains(QStringLiteral("Скидка"))) << disc->Edit()->toolTip().toStdString();

    // Leaving it: the editor shows the item's value, the mark goes.
    card->GetForm()->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == card->GetForm(); }));
    // Focus first goes into the editor and then tabs away. Leaving the editor replaces its text
    // with the item's value, formatted without the group space.
    disc->Edit()->setFocus();
    W(card.get(), D.DealNum)->Edit()->setFocus(Qt::TabFocusReason);
    Settle();
    EXPECT_EQ(disc->Edit()->text(), "1234");
    EXPECT_TRUE(disc->TextIsValue());
    EXPECT_NE(disc->Edit()->palette().color(QPalette::Base), kInvalidTextColor);
    EXPECT_EQ(item->Value(), Variant(1234.0));
    card->GetForm()->hide();
}

TEST_F(EntryTest, AWholeDateIsTypedFromAnySectionAndAnImpossibleOneIsRefused)
{
    MakeDeals(false);
    auto card = DealCard(10);
    TWinCtrl* node = W(card.get(), D.DealDate);
    TTypedDateEdit* date = node->DateEdit()->DateEdit();
    TAtrItem* item = Item(card.get(), D.DealDate);
    auto* line = date->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);

    // Caret positions 1, 4 and 8/9 fall in the day, month and year sections of "dd.MM.yyyy".
    // Whichever section has the caret, the whole typed date is taken. An Expected that is invalid
    // means the input is refused with Message.
    const struct {
        int Caret;  // where the user clicked: day, month or year
        const char* Typed;
        QDate Expected;  // invalid: refused, the previous date stays
        const char* Message;
    } cases[] = {
        {1, "25.01.2025", QDate(2025, 1, 25), ""},
        {4, "25.01.2025", QDate(2025, 1, 25), ""},
        {8, "03.11.2026", QDate(2026, 11, 3), ""},
        {9, "29022024", QDate(2024, 2, 29), ""},
        {1, "1.2.2025", QDate(2025, 2, 1), ""},
        {1, "31.02.2025", QDate(), "Даты \"31.02.2025\" не существует. Осталось прежнее значение."},
        {4, "31.04.2025", QDate(), "Даты \"31.04.2025\" не существует. Осталось прежнее значение."},
        {1, "01.01.1899", QDate(), "В дате \"01.01.1899\" год должен быть от 1900 до 2999. Осталось прежнее значение."},
        {8, "15.13.2025", QDate(), "Даты \"15.13.2025\" не существует. Осталось прежнее значение."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        // Each case starts from 10.01.2024, so a refused input can be checked against that date.
        node->SetValue(Variant::FromDate(EncodeDate(2024, 1, 10)));
        const Variant before = item->Value();
        line->setCursorPosition(c.Caret);
        QString message;
        TModalScript box({AnswerBox(QMessageBox::Ok, &message)});
        TypeText(date, QString::fromUtf8(c.Typed));
        // Accepted forms include dates without separators ("29022024") and single-digit day or
        // month ("1.2.2025"). The line edit then shows the date in the full dd.MM.yyyy form.
        if (c.Expected.isValid()) {
            Settle();
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_EQ(date->date(), c.Expected);
            EXPECT_EQ(item->Value(), Variant(QDateToDateTime(c.Expected)));
            EXPECT_EQ(line->text(), c.Expected.toString(QStringLiteral("dd.MM.yyyy")));
        } else {
            ASSERT_TRUE(box.Wait());
            EXPECT_EQ(message, QString::fromUtf8(c.Message));
            EXPECT_EQ(date->date(), QDate(2024, 1, 10)) << "nothing is changed into another date";
            EXPECT_EQ(line->text(), "10.01.2024");
            EXPECT_EQ(item->Value(), before);
        }
    }

    // A date begun but not finished is shown as typed, and completing the
    // card's input refuses it.
    TypeText(date, QStringLiteral("25.0"));
    // A date begun but not finished stays as typed and keeps the editor in typing mode.
    // CheckEditors then rejects it with a message, keeps the previous date and ends typing mode.
    EXPECT_EQ(line->text(), "25.0");
    EXPECT_TRUE(date->Typing());
    EXPECT_EQ(ErrorOf([&] { card->WinAtr->CheckEditors(); }),
              "\"25.0\" не является датой: введите её в виде дд.мм.гггг. Осталось прежнее значение.");
    EXPECT_EQ(date->date(), QDate(2024, 1, 10));
    EXPECT_FALSE(date->Typing());
}

}  // namespace
