// Documents as users of desktop clients expect them: the keys and the
// "Окна" menu of an MDI application, a grid ready for the keyboard, cards
// opened with Enter and focused on their first editor, sizes remembered.
#include "MainTest.h"
#include "app/DataTbl.h"
#include "app/func.h"
#include "config/Conf.h"
#include "ErrorOf.h"
#include "core/IBX.h"
#include "meta/Obj.h"
#include "tables/WinTbl.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Fixture for the document tests on the demo database. FScope is built with the fixture, before
// SetUp registers the data table factory, and restores the previous mtObj factory when the fixture
// is destroyed.
class Documents : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RegisterDataTbl();
        // Clears stored settings, so window and document sizes remembered by earlier tests do not
        // affect this one.
        QSettings().clear();
    }
    // The demo company, logged in, the main window active.
    void Login(const std::function<void()>& AFixture = {})
    {
        // The demo database, with AFixture run inside it before client.ini is written.
        Path = MakeDatabase(AFixture, TDbSetupOptions{.Demo = true});
        ASSERT_TRUE(ShowAndLogin());
        // Activation is requested and then waited for, because the key presses in the tests go to
        // the active window.
        Form->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == Form.get(); }));
    }
    TDataTbl* Open(const QString& ATable)
    {
        // Opens the object's document or brings it forward, and returns null when the document is
        // not a TDataTbl. Settle lets the window finish showing.
        auto* doc = dynamic_cast<TDataTbl*>(Form->MDIList()->Show(mtObj, ObjList->GetObjByTable(ATable)));
        Settle();
        return doc;
    }
    // The caption of the label that belongs to the focused editor.
    static QString FocusedCaption()
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) return QStringLiteral("<no focus>");
        // A label matches when its buddy is the focused widget or contains it, as with a composite
        // editor. The first match in findChildren order is taken.
        for (QLabel* label : focus->window()->findChildren<QLabel*>())
            if (label->buddy() && (label->buddy() == focus || label->buddy()->isAncestorOf(focus))) return label->text();
        return QStringLiteral("<no label>");
    }

    // Built before SetUp and destroyed after TearDown, so it restores the mtObj factory that was
    // in effect before the test.
    TFactoryScope FScope{mtObj, {}};
    QString Path;
};

TEST_F(Documents, CtrlF4ClosesCtrlTabSwitchesAndTheWindowsMenuListsThem)
{
    Login();
    TDataTbl* clients = Open(QStringLiteral("CLIENT"));
    TDataTbl* products = Open(QStringLiteral("PRODUCT"));
    ASSERT_TRUE(clients && products);
    // Each newly opened document becomes the active subwindow.
    EXPECT_EQ(Form->MdiArea->activeSubWindow(), products->GetForm());

    // The signal is emitted directly, so the menu's items can be read without popping the menu up.
    emit Form->miWindows->aboutToShow();
    // Expected items: the two arrangement commands, a separator read as empty text, then one
    // numbered entry per document in opening order, with & marking the mnemonic.
    EXPECT_EQ(VisibleItems(Form->miWindows), (QStringList{"Каскадом", "Мозаикой", "", "&1 Клиенты", "&2 Товары"}));
    const QList<QAction*> items = Form->miWindows->actions();
    EXPECT_FALSE(items[3]->isChecked());
    EXPECT_TRUE(items[4]->isChecked()) << "the active document is checked";
    // Triggering the first document's entry activates that document.
    items[3]->trigger();
    EXPECT_EQ(Form->MdiArea->activeSubWindow(), clients->GetForm());

    // With two documents, both next and previous lead to the other one. The test starts from a
    // known document and checks each direction.
    PressKey(Form.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Form->MdiArea->activeSubWindow(), products->GetForm()) << "Ctrl+Tab: the next document";
    PressKey(Form.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Form->MdiArea->activeSubWindow(), clients->GetForm()) << "Ctrl+Shift+Tab: the previous one";

    // The close may finish after the key press returns, so the count is waited for. The document
    // left is the one that was not active.
    PressKey(Form.get(), Qt::Key_F4, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return Form->MDIList()->Count() == 1; })) << "Ctrl+F4 closes the active document";
    EXPECT_EQ(Form->MDIList()->Items(0)->Obj->Table, "PRODUCT");
}

TEST_F(Documents, EnterOpensTheCardFocusedOnItsFirstEditor)
{
    Login();
    TDataTbl* deals = Open(QStringLiteral("DEAL"));
    ASSERT_NE(deals, nullptr);
    QTableView* grid = deals->GetWinTbl()->Grid();
    // The first row is current as soon as the document opens, so Enter can open a card without
    // moving first.
    EXPECT_EQ(deals->GetWinTbl()->FocusedIndex(), 0) << "the first row is current at once";
    grid->setFocus();
    // The first column of the first row, compared below with the text of the card's first editor.
    const QString number = grid->model()->index(0, 0).data().toString();

    // The deal card has detail grids below its fields; the focus is still
    // in its first editor, the number.
    QString focusedText, focusedCaption;
    // The step waits until the focus is inside the modal, since the card may appear before its
    // focus is set. It records the focused editor's text and label, then closes the card with
    // Escape.
    TModalScript script({[&](QWidget* AModal) {
        if (!AModal || QApplication::focusWidget() == nullptr || !AModal->isAncestorOf(QApplication::focusWidget()))
            return false;
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        focusedText = edit ? edit->text() : QStringLiteral("<not an edit>");
        focusedCaption = FocusedCaption();
        PressKey(AModal, Qt::Key_Escape);
        return true;
    }});
    // The script already exists when the key is pressed, so it catches the card as soon as the
    // card opens.
    PressKey(grid, Qt::Key_Return);
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(focusedCaption, "Номер");
    EXPECT_EQ(focusedText, number);

    // A new card as well.
    TModalScript added({[&](QWidget* AModal) {
        if (!AModal || QApplication::focusWidget() == nullptr || !AModal->isAncestorOf(QApplication::focusWidget()))
            return false;
        focusedCaption = FocusedCaption();
        PressKey(AModal, Qt::Key_Escape);
        return true;
    }});
    // Waits until the first card is gone before pressing Insert, so the second script does not
    // meet that card.
    ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));
    grid->setFocus();
    // Insert opens a new card. Only the label is checked, because a new record has no number to
    // compare.
    PressKey(grid, Qt::Key_Insert);
    ASSERT_TRUE(added.Wait());
    EXPECT_EQ(focusedCaption, "Номер");
}

TEST_F(Documents, DeletingKeepsTheKeyboardAndAReferredRecordIsExplainedInRussian)
{
    // Adds a client with no deals, for the deletion that is expected to succeed.
    Login([] {
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("insert into CLIENT (CLIENT_ID, CLIENT_NAME) values (9001, 'Без сделок')")};
        q->ExecQuery();
    });
    TDataTbl* clients = Open(QStringLiteral("CLIENT"));
    TWinTbl* w = clients->GetWinTbl();
    w->GotoEnd();
    QTableView* grid = w->Grid();
    int row = -1;
    // Takes the last row that shows the added name; row stays -1 if no row does.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 0).data().toString() == "Без сделок") row = r;
    ASSERT_GE(row, 0);

    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, 0));
    {
        // The script ends with this block. Its one step answers the confirmation with Yes.
        TModalScript yes({AnswerBox(QMessageBox::Yes)});
        PressKey(grid, Qt::Key_Delete);
        ASSERT_TRUE(yes.Wait());
    }
    // The main window is active again once the question has gone.
    Form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == Form.get(); }));
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), grid) << "the grid keeps the keyboard";

    // A client with deals: the database refuses, the user reads why.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    const int before = w->Count();
    QString text, details;
    // Two steps in order: Yes to the confirmation, then the error box, whose text and details are
    // saved before the box is accepted.
    TModalScript refused({AnswerBox(QMessageBox::Yes), [&](QWidget* AModal) {
                              auto* box = qobject_cast<QMessageBox*>(AModal);
                              if (!box) return false;
                              text = box->text();
                              details = box->detailedText();
                              box->accept();
                              return true;
                          }});
    PressKey(grid, Qt::Key_Delete);
    ASSERT_TRUE(refused.Wait());
    EXPECT_EQ(text, "Запись нельзя удалить: её используют записи объекта \"Сделка\". "
                    "Сначала удалите или измените их.");
    EXPECT_TRUE(details.contains(QStringLiteral("FOREIGN KEY"))) << details.toStdString();
    // An unchanged row count shows that the refused delete left the list as it was.
    EXPECT_EQ(w->Count(), before);
}

TEST_F(Documents, MainWindowOpensMaximizedFirstThenAsLeftAndDocumentsKeepTheirSize)
{
    Login();
    Form->close();
    Form.reset();
    // With the settings cleared, the next start acts as a first start with no stored geometry.
    QSettings().clear();

    Form = std::make_unique<TMainForm>();
    {
        TModalScript cancel({CancelLogin()});
        // The login is cancelled; only the window placement is under test here.
        Form->ShowAtStoredGeometry();
        ASSERT_TRUE(cancel.Wait());
    }
    EXPECT_TRUE(Form->isMaximized()) << "the first time";
    Form->showNormal();
    // A normal window at a chosen place and size, so that the stored state differs from maximized.
    Form->setGeometry(40, 30, 900, 640);
    Settle();
    const QSize left = Form->size();
    // Closing the form stores its geometry, which the next TMainForm reads.
    Form->close();
    Form.reset();

    Form = std::make_unique<TMainForm>();
    {
        TModalScript login({LoginWith(QStringLiteral("tormel"))});
        Form->ShowAtStoredGeometry();
        ASSERT_TRUE(login.Wait());
    }
    EXPECT_FALSE(Form->isMaximized());
    EXPECT_EQ(Form->size(), left);

    // A document window opens wide enough for its columns, and at the size
    // the user gave it once that is known.
    Form->activateWindow();
    TDataTbl* clients = Open(QStringLiteral("CLIENT"));
    QTableView* grid = clients->GetWinTbl()->Grid();
    // The viewport must be at least as wide as the header's full length, but no more than the area
    // width minus 80 pixels is required, so a very wide table need not fit.
    EXPECT_GE(grid->viewport()->width(), qMin(grid->horizontalHeader()->length(), Form->MdiArea->viewport()->width() - 80));
    // The window is resized by hand and then closed; the next opening must come back at this size.
    clients->GetForm()->resize(520, 310);
    QPointer<QMdiSubWindow> window = clients->GetForm();
    Later([&] { window->close(); });
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    clients = Open(QStringLiteral("CLIENT"));
    EXPECT_EQ(clients->GetForm()->size(), QSize(520, 310));
}

// A document never opens partly outside the main window's area: a size
// remembered on a larger screen is fitted to the area, further documents
// cascade inside it, and the configurator opened after two lists fills it.
TEST_F(Documents, DocumentsOpenWhollyInsideTheArea)
{
    Login();
    Form->showNormal();
    Form->setGeometry(40, 30, 900, 640);
    Settle();
    // The MDI viewport in its own coordinates: the rectangle that each subwindow's geometry must
    // lie within.
    const QRect room(QPoint(0, 0), Form->MdiArea->viewport()->size());
    // Returns an empty string when the window is inside, and otherwise both rectangles as text, so
    // a failure shows where the window went.
    auto inside = [&](TMDI* AMDI) {
        const QRect r = AMDI->GetForm()->geometry();
        return room.contains(r) ? std::string() : QStringLiteral("%1,%2 %3x%4 outside %5x%6")
                                                      .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                                      .arg(room.width()).arg(room.height()).toStdString();
    };

    // Stores a size far larger than the area under the client object's size key.
    QSettings().setValue(TDataTbl::SizeKey(ObjList->GetObjByTable(QStringLiteral("CLIENT"))), QSize(3000, 2000));
    TDataTbl* clients = Open(QStringLiteral("CLIENT"));
    EXPECT_EQ(inside(clients), "") << "a remembered size larger than the area";
    // A remembered size that is too large is reduced to exactly the area's size.
    EXPECT_EQ(clients->GetForm()->size(), room.size());
    TDataTbl* deals = Open(QStringLiteral("DEAL"));
    EXPECT_EQ(inside(deals), "") << "the second list";
    EXPECT_NE(deals->GetForm()->pos(), clients->GetForm()->pos()) << "cascaded";

    // The configurator factory is registered for this test only; the scope restores mtConfig's
    // previous factory at the end.
    TFactoryScope conf(mtConfig, {});
    RegisterConfig();
    TMDI* config = Form->MDIList()->Show(mtConfig, nullptr);
    Settle();
    EXPECT_EQ(inside(config), "") << "the configurator";
    // The configurator fills the whole area even with two lists already open.
    EXPECT_EQ(config->GetForm()->geometry(), room);
}

}  // namespace

TEST_F(Documents, AnOpenDocumentKeepsItsTableAndAWaitingAdministratorIsShown)
{
    Login();
    TDataTbl* doc = Open(QStringLiteral("CLIENT"));
    ASSERT_NE(doc, nullptr);
    TObj* client = ObjList->GetObjByTable(QStringLiteral("CLIENT"));

    // Dropping the table of an open document names the document, in Russian,
    // before the server is asked.
    EXPECT_EQ(ErrorOf([&] { client->DropTable(); }),
              QStringLiteral("Закройте документ \"%1\": пока он открыт, таблицу объекта \"Клиент\" изменить нельзя.")
                  .arg(doc->GetForm()->windowTitle()));
    // The refused drop leaves the object list unchanged, so the same TObj is still found for
    // CLIENT.
    EXPECT_EQ(ObjList->GetObjByTable(QStringLiteral("CLIENT")), client);
    // No wait box exists before the second connection takes the lock.
    EXPECT_EQ(Form->findChild<QWidget*>(QStringLiteral("SchemaWaitBox")), nullptr);

    // An administrator elsewhere takes the database and waits: the database
    // tells this client, which says so without stopping the work.
    TIBDatabase admin;
    // A second connection as SYSDBA takes the schema lock and announces it, as an administrator's
    // client would.
    admin.DatabaseName = Path;
    admin.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=plumvexor"),
                               QStringLiteral("lc_ctype=UTF8")};
    admin.Open();
    {
        TIBTransaction tr(&admin);
        // nowait makes a conflicting update fail at once instead of blocking the test.
        tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        tr.StartTransaction();
        TIBSQL q(&admin, &tr);
        // Records this connection as the lock holder, together with the administrator name the
        // wait box is expected to show.
        q.SQL = QStringList{QStringLiteral("update SCHEMALOCK set SCHEMALOCK_ATT = current_connection, "
                                           "SCHEMALOCK_USR = 'Петров', SCHEMALOCK_SINCE = current_timestamp")};
        q.ExecQuery();
        q.Close();
        // With ParamCheck off, the block's text is not scanned for parameters.
        q.ParamCheck = false;
        // Firebird delivers a posted event when the transaction commits, so the client hears it
        // after tr.Commit().
        q.SQL = QStringList{QStringLiteral("execute block as begin post_event 'VELMORA_SCHEMA_WAIT'; end")};
        q.ExecQuery();
        q.Close();
        tr.Commit();
    }
    // The box appears only after the event reaches the client, so the test polls for it.
    ASSERT_TRUE(WaitUntil([&] { return Form->findChild<QWidget*>(QStringLiteral("SchemaWaitBox")) != nullptr; }));
    auto* box = Form->findChild<QMessageBox*>(QStringLiteral("SchemaWaitBox"));
    ASSERT_NE(box, nullptr);
    // The box is not modal, so work in the main window can go on while it is shown.
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Администратор Петров ждёт, чтобы изменить структуру базы данных.")))
        << box->text().toStdString();
    // Both the box and the administrator connection are closed before TearDown disconnects the
    // client.
    box->close();
    admin.Close();
}
