// Lists and cards that follow what another user commits, and saves that
// merge another user's change instead of refusing it. This test program is
// the first user (with real windows), velmora-peer the second, in its own
// process; every test runs on the shared embedded engine and on the server.

#include "MultiFixture.h"

#include "GuiTest.h"
#include "OtherUser.h"
#include "QtPrint.h"
#include "app/FuncWin.h"
#include "app/func.h"
#include "cards/WinCard.h"
#include "cards/WinCtrl.h"
#include "meta/SchemaLock.h"
#include "records/Atr.h"
#include "tables/WinTbl.h"
#include "tables/WinTblModel.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <memory>

namespace {

const QString kPeerName = QStringLiteral("Веснина Ольга Петровна");

// Fixture for the live-list and card tests: each test gets a shown 1000x500 host widget, and at
// most one list built on it by OpenList, held in Grid until teardown.
class Live : public TPeerTest {
protected:
    void SetUp() override
    {
        TPeerTest::SetUp();
        // A skipped test returns before any widget exists, so Host stays null and the resets in
        // TearDown do nothing.
        if (IsSkipped()) return;
        // The host is shown so that a list laid out inside it gets real geometry, and a cell
        // editor opened in it can report itself visible.
        Host = std::make_unique<QWidget>();
        Host->resize(1000, 500);
        Host->show();
    }
    void TearDown() override
    {
        // The list goes first, then the host it was built on, and both before the base fixture
        // tears down.
        Grid.reset();
        Host.reset();
        TPeerTest::TearDown();
    }

    // The user's list of AObj (a link list of AParent's children when ALink
    // is given), opened and fetched to the end.
    TWinTbl* OpenList(const QString& ATable, const QString& ALinkField = {}, int AParent = 0)
    {
        // The result is used without a check, so ATable must name a table that ObjList knows.
        TObj* obj = ObjList->GetObjByTable(ATable);
        TObjLink* link = nullptr;
        // Every parent link is scanned and the last one whose child field matches wins; with no
        // match, link stays null, the list is unlinked and AParent is ignored.
        if (!ALinkField.isEmpty())
            for (int i = 0; i < obj->ParentList->Count(); ++i)
                if (obj->ParentList->Items(i)->ChildFld->Field == ALinkField) link = obj->ParentList->Items(i);
        Grid = std::make_unique<TWinTbl>(Host.get(), Host.get());
        Grid->SetAlign(alClient);
        Grid->InitByUser(obj, link, UserId, true);
        // The parent id is set only when a link was found, and before CreateSQL, which builds the
        // select.
        if (link) Grid->SetParentId(Variant(AParent));
        Grid->CreateSQL();
        Grid->Open();
        // Fetching to the end makes Count cover every row, which RowOf, Cell and the tests' counts
        // rely on.
        Grid->GotoEnd();
        Settle();
        return Grid.get();
    }
    // Finds the row by comparing each row's primary key with AId in a linear scan, and returns -1
    // when no row holds it; the waits use this as a presence test.
    int RowOf(int AId) const
    {
        for (int r = 0; r < Grid->Count(); ++r) {
            Variant v;
            Grid->GetDataByIndexFld(r, Grid->Tbl->GetObj()->FldList->GetPKFld(), v);
            if (v.ToInt() == AId) return r;
        }
        return -1;
    }
    QString Cell(int AId, const QString& AField) const
    {
        const int r = RowOf(AId);
        // A missing row yields a marker text rather than an empty string, so a comparison with an
        // expected value fails instead of matching an empty cell.
        if (r < 0) return QStringLiteral("<нет строки>");
        Variant v;
        Grid->GetDataByIndexFld(r, Grid->Tbl->GetObj()->FldList->GetFldByFldName(AField), v);
        return v.AsText();
    }
    // Collects the first column of every result row as an int, in the order the query returns
    // them; the closer closes the query when the function returns.
    QList<int> Ids(const QString& ASql) const
    {
        QList<int> ids;
        auto q = NewIBSQL();
        q->SQL = QStringList{ASql};
        TIBSQLCloser closer{*q};
        for (q->ExecQuery(); !q->Eof(); q->Next()) ids << q->Fields(0).AsInteger();
        return ids;
    }
    QString Id(int AId) const { return QString::number(AId); }
    // ASSERT_TRUE inside a helper only leaves the helper, so a failed request is reported, with
    // its words joined by spaces, but the test goes on.
    void Ask(const QStringList& AFields) { ASSERT_TRUE(Peer->Ask(AFields).startsWith(QLatin1String("ok"))) << AFields.join(u' ').toStdString(); }

    std::unique_ptr<QWidget> Host;
    std::unique_ptr<TWinTbl> Grid;
};

// Focuses the third row of the deal list; then the other user changes one deal, adds one and
// deletes one. The list must show all three in place, with the same count and the same current
// row.
TEST_P(Live, AnotherUsersChangeInsertAndDeletionReachAnOpenListInPlace)
{
    TWinTbl* w = OpenList(QStringLiteral("DEAL"));
    ASSERT_GE(w->Count(), 6);
    Variant focused;
    // The key of row 2 is read here, and the same row is made current with a whole-row selection.
    w->GetDataByIndexFld(2, w->Tbl->GetObj()->FldList->GetPKFld(), focused);
    w->Grid()->selectionModel()->setCurrentIndex(w->Model()->index(2, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int focusedId = focused.ToInt();
    const QList<int> deals = Ids(QStringLiteral("select DEAL_ID from DEAL order by DEAL_ID"));
    int changed = 0, deleted = 0;
    // Picks the first two deals, by id, that sit below row 2 and are not the focused one: the
    // first becomes changed, the second deleted. If rows 0 to 5 show ids 1 to 6 and id 3 is
    // focused, ids 1 and 2 are above row 2, so changed is 4 and deleted is 5.
    for (int d : deals)
        if (d != focusedId && RowOf(d) > 2 && !changed)
            changed = d;
        else if (d != focusedId && d != changed && RowOf(d) > 2 && !deleted)
            deleted = d;
    ASSERT_TRUE(changed && deleted);
    const int before = w->Count();

    Ask({"open", "DEAL", Id(changed)});
    Ask({"set", "DEAL_NOTE", "изменено вторым"});
    Ask({"save"});
    Ask({"new", "DEAL"});
    Ask({"set", "DEAL_NUM", "Ж-1"});
    Ask({"set", "CLIENT_ID", Id(Ids(QStringLiteral("select min(CLIENT_ID) from CLIENT")).value(0))});
    // A successful save answers "ok", a tab, then the saved record's id.
    const QString saved = Peer->Ask({"save"});
    ASSERT_TRUE(saved.startsWith(QLatin1String("ok\t"))) << saved.toStdString();
    // section takes the text between the first and second tab; toInt gives 0 if that text is no
    // number.
    const int added = saved.section(u'\t', 1).toInt();
    Ask({"delete", "DEAL", Id(deleted)});

    // Polls until all three changes are visible; the EXPECTs below repeat each check so that a
    // timeout reports which one failed.
    EXPECT_TRUE(WaitUntil([&] {
        return Cell(changed, QStringLiteral("DEAL_NOTE")) == QStringLiteral("изменено вторым") && RowOf(added) >= 0 &&
               RowOf(deleted) < 0;
    }));
    EXPECT_EQ(Cell(changed, QStringLiteral("DEAL_NOTE")), QStringLiteral("изменено вторым"));
    EXPECT_EQ(RowOf(deleted), -1);
    // The added row comes after the rows that were fetched, which makes it the last row.
    EXPECT_EQ(RowOf(added), w->Count() - 1);  // after the fetched rows, marked
    EXPECT_TRUE(w->LiveAdded(RowOf(added)));
    EXPECT_EQ(w->Model()->data(w->Model()->index(RowOf(added), 0), Qt::BackgroundRole).value<QColor>(),
              kLiveAddedColor);
    // One row was added and one removed, so the count is unchanged.
    EXPECT_EQ(w->Count(), before);
    EXPECT_EQ(w->FocusedRecId().ToInt(), focusedId);  // the current row stays

    // A change of what a path column reads (the client's name) reaches the
    // rows that show it.
    const int client = Value(QStringLiteral("select CLIENT_ID from DEAL where DEAL_ID = %1").arg(focusedId)).ToInt();
    Ask({"open", "CLIENT", Id(client)});
    Ask({"set", "CLIENT_NAME", "Клиент переименован"});
    Ask({"save"});
    // Takes the first column whose header contains the word for client, or -1 if no header does.
    const int nameCol = [&] {
        for (int c = 0; c < w->Model()->columnCount(); ++c)
            if (w->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().contains(QStringLiteral("Клиент")))
                return c;
        return -1;
    }();
    ASSERT_GE(nameCol, 0);
    EXPECT_TRUE(WaitUntil([&] {
        return w->Model()->data(w->Model()->index(RowOf(focusedId), nameCol), Qt::DisplayRole).toString() ==
               QStringLiteral("Клиент переименован");
    }));
    EXPECT_EQ(w->FocusedRecId().ToInt(), focusedId);
    // A fresh select shows exactly what the list shows (the added row in its place).
    QStringList live;
    // Each row is reduced to the text of its first two columns; after both lists are sorted, only
    // their content is compared, not the row order.
    for (int r = 0; r < w->Count(); ++r) live << w->CellText(r, 0) + w->CellText(r, 1);
    w->Reopen();
    // Reopen is followed by GotoEnd so the fresh list is fetched in full before its rows are
    // counted.
    w->GotoEnd();
    QStringList fresh;
    for (int r = 0; r < w->Count(); ++r) fresh << w->CellText(r, 0) + w->CellText(r, 1);
    live.sort();
    fresh.sort();
    EXPECT_EQ(live, fresh);
}

// Opens the line list of one deal, types a value into one row and leaves an editor open on
// another. The other user then changes both rows, moves a third line away and adds lines to two
// deals.
TEST_P(Live, AListOfOneDealsLinesLosesALineMovedAwayGainsOneAddedAndKeepsWhatWasTyped)
{
    // Only deals with at least three lines qualify: the first is shown, and the second receives
    // the moved line and a new line.
    const QList<int> deals =
        Ids(QStringLiteral("select DEAL_ID from DEAL D where (select count(*) from DEALPROD L where L.DEAL_ID = D.DEAL_ID) >= 3 "
                           "order by DEAL_ID"));
    ASSERT_GE(deals.size(), 2);
    const int deal = deals[0], other = deals[1];
    TWinTbl* w = OpenList(QStringLiteral("DEALPROD"), QStringLiteral("DEAL_ID"), deal);
    const QList<int> lines = Ids(QStringLiteral("select DEALPROD_ID from DEALPROD where DEAL_ID = %1 order by DEALPROD_ID").arg(deal));
    ASSERT_EQ(w->Count(), lines.size());
    // The user types an amount into an editable column of one row (as in
    // the payment card) and is editing a cell of another row right now.
    TFld* cnt = w->Tbl->GetObj()->FldList->GetFldByFldName(QStringLiteral("DEALPROD_CNT"));
    ASSERT_TRUE(w->EditableColumn(cnt, true));
    const int typedLine = lines[0], editedLine = lines[1], movedLine = lines[2];
    w->SetDataByIndexFld(RowOf(typedLine), cnt, Variant(77));
    int cntCol = -1;
    // cntCol ends as the last column flagged editable in row 0.
    for (int c = 0; c < w->Model()->columnCount(); ++c)
        if (w->Model()->flags(w->Model()->index(0, c)) & Qt::ItemIsEditable) cntCol = c;
    ASSERT_GE(cntCol, 0);
    const QModelIndex editIndex = w->Model()->index(RowOf(editedLine), cntCol);
    w->Grid()->setCurrentIndex(editIndex);
    w->Grid()->edit(editIndex);
    Settle();
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(w->Grid()->indexWidget(editIndex));
    if (!editor) editor = w->Grid()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Typed into the open editor and not committed, so it must survive the rows being refreshed
    // underneath.
    editor->setText(QStringLiteral("12,5"));

    // The other user changes both rows, moves one line to another deal and
    // adds a line to each deal.
    const QString product = Id(Ids(QStringLiteral("select min(PRODUCT_ID) from PRODUCT")).value(0));
    for (int line : {typedLine, editedLine}) {
        Ask({"open", "DEALPROD", Id(line)});
        Ask({"set", "DEALPROD_DISC", "3"});
        Ask({"save"});
    }
    Ask({"open", "DEALPROD", Id(movedLine)});
    Ask({"set", "DEAL_ID", Id(other)});
    Ask({"save"});
    int added = 0;
    // The other deal gets its line first and this deal second, so added ends holding the id of the
    // line that belongs in this list.
    for (int d : {other, deal}) {
        Ask({"new", "DEALPROD", "DEAL_ID", Id(d)});
        Ask({"set", "PRODUCT_ID", product});
        Ask({"set", "DEALPROD_CNT", "2"});
        const QString saved = Peer->Ask({"save"});
        ASSERT_TRUE(saved.startsWith(QLatin1String("ok\t")));
        added = saved.section(u'\t', 1).toInt();
    }

    EXPECT_TRUE(WaitUntil([&] {
        return RowOf(movedLine) < 0 && RowOf(added) >= 0 && Cell(editedLine, QStringLiteral("DEALPROD_DISC")) == "3" &&
               Cell(typedLine, QStringLiteral("DEALPROD_DISC")) == "3";
    }));
    EXPECT_EQ(RowOf(movedLine), -1);  // no longer one of this deal's lines
    EXPECT_GE(RowOf(added), 0);
    // The moved line left and one line arrived, so the count is back to the deal's original number
    // of lines.
    EXPECT_EQ(w->Count(), lines.size());  // the other deal's new line is not here
    EXPECT_EQ(Cell(typedLine, QStringLiteral("DEALPROD_CNT")), QStringLiteral("77"));
    ASSERT_FALSE(editor.isNull());  // still open
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("12,5"));
}

// Orders the deal list by its number column, then has the other user add a deal whose number falls
// in the middle of that order; the list must place it there, and the totals must count it.
TEST_P(Live, InAListOrderedByAColumnANewRowGoesWhereTheOrderPutsItAndTheTotalsFollow)
{
    TWinTbl* w = OpenList(QStringLiteral("DEAL"));
    int numCol = -1;
    // numCol is the index, in the select's field list, of the column reading DEAL_NUM; that index
    // is what SetOrder takes.
    for (size_t c = 0; c < w->TblSql->SelectFldList.size(); ++c)
        if (w->TblSql->SelectFldList[c]->TblTree->Fld->Field == QLatin1String("DEAL_NUM")) numCol = int(c);
    ASSERT_GE(numCol, 0);
    w->SetOrder(numCol, false);
    w->GotoEnd();
    // The row count in the totals is taken only once the totals are ready, as the baseline for the
    // +1 below.
    ASSERT_TRUE(WaitUntil([&] { return w->Totals().State == TWinTbl::TTotals::tsReady; }));
    const qint64 before = w->Totals().Rows;
    auto gridIds = [&] {
        QList<int> ids;
        for (int r = 0; r < w->Count(); ++r) {
            Variant v;
            w->GetDataByIndexFld(r, w->Tbl->GetObj()->FldList->GetPKFld(), v);
            ids << v.ToInt();
        }
        return ids;
    };
    const QString ordered = QStringLiteral("select DEAL_ID from DEAL order by DEAL_NUM, DEAL_ID");
    // The grid must match the query's order, which breaks ties on DEAL_NUM by DEAL_ID.
    ASSERT_EQ(gridIds(), Ids(ordered));
    // A number in the middle of the order.
    const QString middle = Cell(gridIds().at(w->Count() / 2), QStringLiteral("DEAL_NUM")) + QStringLiteral("5");
    Ask({"new", "DEAL"});
    Ask({"set", "DEAL_NUM", middle});
    Ask({"set", "CLIENT_ID", Id(Ids(QStringLiteral("select min(CLIENT_ID) from CLIENT")).value(0))});
    const QString saved = Peer->Ask({"save"});
    ASSERT_TRUE(saved.startsWith(QLatin1String("ok\t")));
    const int added = saved.section(u'\t', 1).toInt();
    EXPECT_TRUE(WaitUntil([&] { return RowOf(added) >= 0; }));
    EXPECT_EQ(gridIds(), Ids(ordered));
    // A row merely appended at the end would fail this.
    EXPECT_LT(RowOf(added), w->Count() - 1);
    EXPECT_TRUE(WaitUntil([&] {
        return w->Totals().State == TWinTbl::TTotals::tsReady && w->Totals().Rows == before + 1;
    }));
}

// A card stays open on a deal while the other user changes it and then deletes it; its change bar
// must report each event at once, and the note the user typed must stay.
TEST_P(Live, ACardShowsAtOnceThatAnotherUserChangedOrDeletedItsRecord)
{
    const int deal = Value(QStringLiteral("select min(DEAL_ID) from DEAL")).ToInt();
    QLineEdit* note = nullptr;
    // note is set to the card's note editor, which holds the given text typed by this user.
    auto card = DealCardWithNote(deal, QStringLiteral("набрано"), &note);
    // Nothing has changed yet, so the bar is empty.
    EXPECT_EQ(card->ChangeBarText(), QString());

    Ask({"open", "DEAL", Id(deal)});
    Ask({"set", "DEAL_NUM", "СД-чужой"});
    Ask({"save"});
    EXPECT_TRUE(WaitUntil([&] { return !card->ChangeBarText().isEmpty(); }));
    EXPECT_TRUE(card->ChangeBarText().startsWith(QStringLiteral("Запись изменена пользователем ") + kPeerName + " в "))
        << card->ChangeBarText().toStdString();
    ASSERT_NE(card->ShowChangesButton(), nullptr);
    EXPECT_FALSE(card->ShowChangesButton()->isHidden());
    // The list of the other user's changes names the field the other user changed and not the note
    // this user typed.
    const QString changes = card->OthersChangesText();
    EXPECT_TRUE(changes.contains(QStringLiteral("\"Номер\": СД-чужой"))) << changes.toStdString();
    EXPECT_FALSE(changes.contains(QStringLiteral("Примечание"))) << changes.toStdString();
    EXPECT_EQ(note->text(), QStringLiteral("набрано"));

    Ask({"delete", "DEAL", Id(deal)});
    EXPECT_TRUE(WaitUntil([&] { return card->ChangeBarText().startsWith(QStringLiteral("Запись удалена")); }));
    EXPECT_TRUE(card->ChangeBarText().startsWith(QStringLiteral("Запись удалена пользователем ") + kPeerName + " в "))
        << card->ChangeBarText().toStdString();
    // After the deletion there are no changes left to show, so the button hides.
    EXPECT_TRUE(card->ShowChangesButton()->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("набрано"));
}

// How the user answers the question a merging save asks.
enum class TAnswer { None, KeepMine, TakeTheirs, SaveAsNew };

// One case of the merge test: what the other user does to the deal, how this user answers the
// dialog, and the values the saved record must hold.
struct TMergeCase {
    const char* Title;
    const char* PeerField;  // what the other user changes ("" deletes the deal)
    const char* PeerText;
    TAnswer Answer;
    const char* Note;       // DEAL_NOTE afterwards
    // nullptr means the number read before the other user's change, kept in num.
    const char* Num;        // DEAL_NUM afterwards; nullptr: as it was
};

// Each case opens a card with a typed note on its own deal. The other user changes or deletes that
// deal, and then this user saves, answering any question as the case says.
TEST_P(Live, ASaveThatMeetsAnotherUsersChangeMergesAndLosesNothing)
{
    const TMergeCase cases[] = {
        {"other fields merge", "DEAL_NUM", "СД-второй", TAnswer::None, "моё примечание", "СД-второй"},
        {"same field, own value kept", "DEAL_NOTE", "чужое", TAnswer::KeepMine, "моё примечание", nullptr},
        {"same field, other value taken", "DEAL_NOTE", "чужое", TAnswer::TakeTheirs, "чужое", nullptr},
        {"deleted, saved as new", "", "", TAnswer::SaveAsNew, "моё примечание", nullptr},
    };
    const QList<int> deals = Ids(QStringLiteral("select DEAL_ID from DEAL order by DEAL_ID"));
    int n = 0;
    for (const TMergeCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Each case takes the next deal in id order, so a deal deleted by an earlier case is never
        // reused; at() needs at least as many deals as cases.
        const int deal = deals.at(n++);
        const QString num = Value(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = %1").arg(deal)).AsText();
        QLineEdit* note = nullptr;
        auto card = DealCardWithNote(deal, QStringLiteral("моё примечание"), &note);
        // An empty field means the other user deletes the deal instead of changing it.
        if (QString::fromUtf8(c.PeerField).isEmpty()) {
            Ask({"delete", "DEAL", Id(deal)});
        } else {
            Ask({"open", "DEAL", Id(deal)});
            Ask({"set", QString::fromUtf8(c.PeerField), QString::fromUtf8(c.PeerText)});
            Ask({"save"});
        }
        // Clearing the status first makes LastStatusMessage read only what this save reports.
        ShowStatusMessage(QString());
        QString question;
        std::vector<TModalScript::TStep> steps;
        // The dialog step looks for the radio button named with the answer's prefix and the field;
        // it returns false when the modal has none. It records both buttons' labels as
        // "mine|theirs", picks the answer and clicks the save button.
        if (c.Answer == TAnswer::KeepMine || c.Answer == TAnswer::TakeTheirs)
            steps.push_back([&](QWidget* AModal) {
                auto* choice = AModal->findChild<QRadioButton*>(
                    (c.Answer == TAnswer::KeepMine ? QStringLiteral("mine_") : QStringLiteral("theirs_")) + "DEAL_NOTE");
                if (!choice) return false;
                question = AModal->findChild<QRadioButton*>(QStringLiteral("mine_DEAL_NOTE"))->text() + u'|' +
                           AModal->findChild<QRadioButton*>(QStringLiteral("theirs_DEAL_NOTE"))->text();
                choice->setChecked(true);
                for (auto* b : AModal->findChildren<QAbstractButton*>())
                    if (b->text() == QStringLiteral("Сохранить")) PostClick(b);
                return true;
            });
        // The deleted-record step only accepts a message box: it records the box's text and clicks
        // the button that saves as a new record.
        if (c.Answer == TAnswer::SaveAsNew)
            steps.push_back([&](QWidget* AModal) {
                auto* box = qobject_cast<QMessageBox*>(AModal);
                if (!box) return false;
                question = box->text();
                for (auto* b : box->findChildren<QAbstractButton*>())
                    if (b->text() == QStringLiteral("Сохранить как новую запись")) PostClick(b);
                return true;
            });
        // The script is created before OkMessage is called, so its steps are in place for any
        // modal shown while that call runs.
        TModalScript script(steps);
        const QString message = OkMessage(*card);
        EXPECT_TRUE(script.Wait());
        EXPECT_EQ(message, QString());
        EXPECT_EQ(card->GetForm()->result(), mrOk);
        // The record to check is the original deal, unless it was saved as new; then it is the id
        // the card now holds.
        int saved = deal;
        if (c.Answer == TAnswer::SaveAsNew) {
            EXPECT_TRUE(question.contains(QStringLiteral("не найдена"))) << question.toStdString();
            saved = card->RecId().ToInt();
            EXPECT_NE(saved, deal);
            EXPECT_TRUE(Value(QStringLiteral("select DEAL_ID from DEAL where DEAL_ID = %1").arg(deal)).IsNull());
            EXPECT_TRUE(LastStatusMessage().contains(QStringLiteral("как новая запись"))) << LastStatusMessage().toStdString();
        }
        if (c.Answer == TAnswer::KeepMine || c.Answer == TAnswer::TakeTheirs) {
            EXPECT_EQ(question, QStringLiteral("Ваше значение: моё примечание|Значение другого пользователя: чужое"));
        }
        if (c.Answer == TAnswer::None) {
            // Merging without a question names the merged field's caption in the status message.
            EXPECT_TRUE(LastStatusMessage().contains(QStringLiteral("\"Номер\""))) << LastStatusMessage().toStdString();
        }
        EXPECT_EQ(Value(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = %1").arg(saved)).AsText(),
                  QString::fromUtf8(c.Note));
        EXPECT_EQ(Value(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = %1").arg(saved)).AsText(),
                  c.Num ? QString::fromUtf8(c.Num) : num);
    }
}

// This user's record object edits the quantity while the other user commits a new discount; saving
// must merge the discount and then recompute the amount to pay from both.
TEST_P(Live, AMergedRecordsFormulasAreCalculatedAgainNotMerged)
{
    // A product line: the other user changes the discount, this one the
    // quantity; the amount to pay follows both.
    const int line = Value(QStringLiteral("select min(DEALPROD_ID) from DEALPROD")).ToInt();
    // Every non-virtual field of the line is registered before the record id is set; the values
    // are read at this point, before the other user's save.
    auto mine = std::make_unique<TAtr>();
    mine->Obj = ObjList->GetObjByTable(QStringLiteral("DEALPROD"));
    for (TFld* fld : *mine->Obj->FldList)
        if (!fld->Virt) mine->GetByFld(fld);
    mine->SetRecId(Variant(line));
    Ask({"open", "DEALPROD", Id(line)});
    Ask({"set", "DEALPROD_DISC", "10"});
    Ask({"save"});
    mine->GetByFldName(QStringLiteral("DEALPROD_CNT"))->SetValue(Variant(5));
    // If the post or commit throws, the transaction is rolled back retaining before the test fails
    // with the exception's message.
    try {
        mine->Post();
        mine->Commit();
    } catch (const Exception& E) {
        RollbackRetaining();
        FAIL() << E.Message().toStdString();
    }
    // Only the discount was taken from the other user's version, and it is reported by its
    // caption.
    EXPECT_EQ(mine->MergedFields, QStringList{QStringLiteral("Скидка")});
    const QString row = QStringLiteral("select %1 from DEALPROD where DEALPROD_ID = %2");
    const double price = Value(row.arg("DEALPROD_PRICE").arg(line)).ToDouble();
    const double deliv = Value(row.arg("DEALPROD_DELIV").arg(line)).ToDouble();
    EXPECT_EQ(Value(row.arg("DEALPROD_CNT").arg(line)).ToDouble(), 5);
    EXPECT_EQ(Value(row.arg("DEALPROD_DISC").arg(line)).ToDouble(), 10);
    // The amount follows both edits. With price 100 and delivery 20: 100*5 - 10 + 20 = 510, within
    // half a cent.
    EXPECT_NEAR(Value(row.arg("DEALPROD_PAY").arg(line)).ToDouble(), price * 5 - 10 + deliv, 0.005);
    // The totals check must find no inconsistency after the merge.
    const TTotals totals = CheckTotals();
    EXPECT_TRUE(totals.Errors.isEmpty()) << totals.Errors.join(u'\n').toStdString();
}

// More changes at once than one turn of the event loop takes: a hundred deals
// added, every client renamed (what the deals' client column reads) and a deal
// added and deleted, in one commit of another connection. The list ends
// holding exactly the table's rows, its current row kept.
TEST_P(Live, ABurstOfChangesEndsWithTheListEqualToTheTable)
{
    TWinTbl* w = OpenList(QStringLiteral("DEAL"));
    ASSERT_GE(w->Count(), 3);
    // The second row is made current and must stay current through the burst.
    w->Grid()->selectionModel()->setCurrentIndex(w->Model()->index(1, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int focusedId = w->FocusedRecId().ToInt();
    TFld* pk = w->Tbl->GetObj()->FldList->GetPKFld();
    TFld* num = w->Tbl->GetObj()->FldList->GetFldByFldName(QStringLiteral("DEAL_NUM"));
    TFld* client = ObjList->GetObjByTable(QStringLiteral("CLIENT"))->FldList->GetFldByFldName(QStringLiteral("CLIENT_NAME"));
    // Maps each shown deal's id to "number|client name"; if ids repeat, the map is smaller than
    // Count and an empty map is returned, which never equals the stored one.
    auto shown = [&] {
        QMap<int, QString> rows;
        for (int r = 0; r < w->Count(); ++r) {
            Variant id, n, c;
            w->GetDataByIndexFld(r, pk, id);
            w->GetDataByIndexFld(r, num, n);
            w->GetDataByIndexFld(r, client, c);
            rows.insert(id.ToInt(), n.AsText() + u'|' + c.AsText());
        }
        return rows.size() == w->Count() ? rows : QMap<int, QString>();
    };
    // The inner join leaves out any deal without a matching client, so the list is compared only
    // with deals that have one.
    auto stored = [&] {
        QMap<int, QString> rows;
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("select D.DEAL_ID, D.DEAL_NUM, C.CLIENT_NAME from DEAL D "
                                            "join CLIENT C on C.CLIENT_ID = D.CLIENT_ID")};
        TIBSQLCloser closer{*q};
        for (q->ExecQuery(); !q->Eof(); q->Next())
            rows.insert(q->Fields(0).AsInteger(), q->Fields(1).AsString() + u'|' + q->Fields(2).AsString());
        return rows;
    };
    ASSERT_EQ(shown(), stored());

    TOtherUser other;
    // Inserts deals numbered П-0 to П-99, each keyed from the DEAL_ID generator.
    for (int i = 0; i < 100; ++i)
        other.Exec(QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID) values "
                                  "(gen_id(DEAL_ID, 1), 'П-%1', current_date, (select min(CLIENT_ID) from CLIENT))")
                       .arg(i));
    other.Exec(QStringLiteral("update CLIENT set CLIENT_NAME = CLIENT_NAME || ' (пакет)'"));
    // One of the rows just inserted is deleted again in the same transaction, so after the commit
    // it never existed for other connections.
    other.Exec(QStringLiteral("delete from DEAL where DEAL_NUM = 'П-7'"));
    other.Tr->Commit();

    // The expected rows are read after the commit, and the list must settle on exactly these.
    const QMap<int, QString> expected = stored();
    EXPECT_TRUE(WaitUntil([&] { return shown() == expected; }));
    EXPECT_EQ(shown().size(), expected.size());
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(w->FocusedRecId().ToInt(), focusedId);
}

// The rows a search found follow other users' changes as the whole list's
// do: a changed record changes in its own row, one that no longer matches
// goes away, a new one that matches comes.
TEST_P(Live, TheRowsASearchFoundFollowOtherUsersChanges)
{
    TWinTbl* w = OpenList(QStringLiteral("DEAL"));
    const QList<int> deals = Ids(QStringLiteral("select DEAL_ID from DEAL order by DEAL_ID desc"));
    ASSERT_GE(deals.size(), 6);
    // The three highest ids, taking every second one.
    const int a = deals[0], b = deals[2], c = deals[4];
    TOtherUser other;
    // CommitRetaining keeps the other connection's transaction for the changes below.
    other.Exec(QStringLiteral("update DEAL set DEAL_NUM = 'Метка-' || DEAL_ID where DEAL_ID in (%1, %2, %3)").arg(a).arg(b).arg(c));
    other.Tr->CommitRetaining();
    ASSERT_TRUE(WaitUntil([&] { return Cell(c, QStringLiteral("DEAL_NUM")) == QStringLiteral("Метка-") + Id(c); }));
    // Lower-case search text; the three numbers starting "Метка-" are expected to be found, making
    // the count 3.
    w->Search(QStringLiteral("метка"));
    ASSERT_TRUE(WaitUntil([&] { return !w->Searching(); }));
    ASSERT_EQ(w->Count(), 3);

    // b still contains the search word, c loses it, and the new deal's number contains it.
    other.Exec(QStringLiteral("update DEAL set DEAL_NUM = 'Метка изменена' where DEAL_ID = %1").arg(b));
    other.Exec(QStringLiteral("update DEAL set DEAL_NUM = 'Другой номер' where DEAL_ID = %1").arg(c));
    other.Exec(QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID) values "
                              "(gen_id(DEAL_ID, 1), 'Новая метка', current_date, (select min(CLIENT_ID) from CLIENT))"));
    other.Tr->Commit();
    // The new deal is taken to have the highest id, as the generator gave it.
    const int added = Ids(QStringLiteral("select max(DEAL_ID) from DEAL")).value(0);
    EXPECT_TRUE(WaitUntil([&] { return RowOf(c) < 0 && RowOf(added) >= 0 && Cell(b, QStringLiteral("DEAL_NUM")) != QStringLiteral("Метка-") + Id(b); }));
    EXPECT_EQ(Cell(a, QStringLiteral("DEAL_NUM")), QStringLiteral("Метка-") + Id(a));
    EXPECT_EQ(Cell(b, QStringLiteral("DEAL_NUM")), QStringLiteral("Метка изменена"));
    EXPECT_EQ(RowOf(c), -1);
    EXPECT_EQ(Cell(added, QStringLiteral("DEAL_NUM")), QStringLiteral("Новая метка"));
    // a, b and the new deal: c left and one arrived.
    EXPECT_EQ(w->Count(), 3);
}

// A list whose change feed and totals lose their connections (an
// administrator ends them, the server restarts) goes on following and
// counting: both connect again, and the feed reads what was committed
// meanwhile.
TEST_P(Live, AListFollowsOnAfterItsHelperConnectionsWereLost)
{
    // Ends the connections this session opened for the list's following and totals, commits
    // changes meanwhile, then expects the list and totals to catch up.
    TWinTbl* w = OpenList(QStringLiteral("DEAL"));
    ASSERT_TRUE(w->Live());
    ASSERT_TRUE(WaitUntil([&] { return w->Totals().State == TWinTbl::TTotals::tsReady; }));
    const qint64 rows = w->Totals().Rows;
    const int deal = Ids(QStringLiteral("select min(DEAL_ID) from DEAL")).value(0);
    TOtherUser other;
    // The session's helper connections (the feed's among them) are ended.
    other.Exec(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID in "
                              "(select MON$ATTACHMENT_ID from MON$CONTEXT_VARIABLES "
                              "where MON$VARIABLE_NAME = 'VELMORA_OWNER' and MON$VARIABLE_VALUE = '%1')")
                   .arg(SessionAttachment()));
    // Both changes are committed after the connections were ended, so seeing them proves that the
    // feed reconnected and read what it missed.
    other.Exec(QStringLiteral("update DEAL set DEAL_NOTE = 'после обрыва' where DEAL_ID = %1").arg(deal));
    other.Exec(QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID) values "
                              "(gen_id(DEAL_ID, 1), 'После обрыва', current_date, (select min(CLIENT_ID) from CLIENT))"));
    other.Tr->Commit();
    EXPECT_TRUE(WaitUntil([&] { return Cell(deal, QStringLiteral("DEAL_NOTE")) == QStringLiteral("после обрыва"); }));
    // The totals must also reconnect and count the inserted deal; TotalsText is printed on
    // failure.
    EXPECT_TRUE(WaitUntil([&] { return w->Totals().State == TWinTbl::TTotals::tsReady && w->Totals().Rows == rows + 1; }))
        << w->TotalsText().toStdString();
}

// The connections a list's following and its totals open beside the user's
// own are the user's: a schema change of this user waits for the other user
// only.
TEST_P(Live, AListsFollowingAndTotalsAreNoOtherUserToASchemaChange)
{
    TWinTbl* w = OpenList(QStringLiteral("DEAL"));
    ASSERT_TRUE(w->Live());
    ASSERT_TRUE(WaitUntil([&] { return w->Totals().State == TWinTbl::TTotals::tsReady; }));
    const int deal = Ids(QStringLiteral("select min(DEAL_ID) from DEAL")).value(0);
    Ask({"open", "DEAL", Id(deal)});
    Ask({"set", "DEAL_NOTE", "сделка второго пользователя"});
    Ask({"save"});
    // Seeing the other user's change proves the list's following connection is active while the
    // sessions are counted.
    ASSERT_TRUE(WaitUntil([&] { return Cell(deal, QStringLiteral("DEAL_NOTE")) == QStringLiteral("сделка второго пользователя"); }));
    const QList<TDbSession> others = OtherSessions();
    EXPECT_FALSE(others.isEmpty());
    // Every session other than this user's must carry the other user's login, so none of the
    // list's helper connections counts as another user.
    for (const TDbSession& s : others) EXPECT_EQ(s.Login, QStringLiteral("vesnina")) << SessionText(s).toStdString();
}

// Each test runs twice, once on the embedded engine and once on the server, named by
// EngineModeName.
INSTANTIATE_TEST_SUITE_P(Engines, Live, ::testing::Values(TEngineMode::Embedded, TEngineMode::Server), EngineModeName);

}  // namespace
