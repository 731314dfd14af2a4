// The card designer on the demo client card: the pop-up menu by kind of
// node, where new editors go, the position panel, and Save writing the card's
// sizes and its whole control tree.
#include "EditorsTest.h"
#include "cards/WinCtrl.h"
#include "app/FuncWin.h"
#include "config/WinCardConf.h"

#include <QInputDialog>
#include <QLabel>
#include <QMenu>

namespace {

// Test fixture that runs the card designer on the demo card named 'Client'. Helpers pick nodes by
// their text, rebuild and trigger the pop-up menu, and read back what Save stored in CTRLTREE.
// Geometry is compared in stored units rather than screen pixels.
class WinCardConfTest : public EditorsTest {
protected:
    WinCardConfTest() : Conf(std::make_unique<TWinCardConf>(Host.get(), Host.get()))
    {
        // The panel gets a fixed 900 by 700 size before any card is shown in it.
        Conf->GetPanel()->setGeometry(0, 0, 900, 700);
        CardId = Id(QStringLiteral("select CARD_ID from CARD where CARD_NAME = 'Client'"));
    }
    // Resetting here destroys the designer in the destructor body, which runs before the base
    // fixture's own teardown and so while its host widget still exists.
    ~WinCardConfTest() override { Conf.reset(); }

    std::unique_ptr<TWinCardConf> Conf;
    // Set once by the constructor, but a test may point it at another card before showing it, as
    // the boolean test does with 'Tbl'. StoredTree and Stored always query whatever card it names.
    int CardId = 0;

    // Designer nodes for fields show the field's caption, so tests find a client field's node
    // through this caption.
    QString Capt(const QString& AField) { return Fld(QStringLiteral("CLIENT"), AField)->Capt; }
    // With a nonzero AWidth the card's stored width is written and committed before SetCardId, so
    // the designer reads the new width. Zero keeps the stored width. Calling this again reloads
    // the card from the database, which drops unsaved edits.
    void Show(int AWidth = 0)
    {
        if (AWidth) {
            S.Exec(QStringLiteral("update CARD set CARD_WIDTH = %1 where CARD_ID = %2").arg(AWidth).arg(CardId));
            CommitRetaining();
        }
        Conf->SetCardId(CardId);
        ProcessEvents();
    }
    // Focuses the first node with that text.
    TWinCtrl* Focus(const QString& AText)
    {
        // The iterator walks the whole tree in pre-order, so a caption that appears twice resolves
        // to the upper or earlier node. ProcessEvents lets the designer react to the new current
        // item before Focused() is read.
        for (QTreeWidgetItemIterator it(Conf->Tree()); *it; ++it)
            if ((*it)->text(0) == AText) {
                Conf->Tree()->setCurrentItem(*it);
                ProcessEvents(1);
                return Conf->Focused();
            }
        // ADD_FAILURE marks the test failed but lets it run on. Callers that need the control
        // check the nullptr themselves.
        ADD_FAILURE() << "no node " << AText.toStdString();
        return nullptr;
    }
    QStringList MenuItems()
    {
        // CreatePM rebuilds the menu for the node focused at that moment, so each call reflects
        // the current focus. With no current node the list is empty.
        Conf->CreatePM();
        QStringList result;
        for (QAction* a : Conf->Menu()->actions()) result << a->text();
        return result;
    }
    QMenu* FieldMenu()
    {
        Conf->CreatePM();
        for (QAction* a : Conf->Menu()->actions())
            if (a->menu()) return a->menu();
        return nullptr;
    }
    QStringList FieldItems()
    {
        QStringList result;
        if (QMenu* m = FieldMenu())
            for (QAction* a : m->actions()) result << a->text();
        return result;
    }
    void Choose(const QString& AText)
    {
        // Top-level actions are searched first, then every submenu's actions, and the first action
        // whose text matches is triggered. This lets one helper reach both commands and field
        // names.
        Conf->CreatePM();
        QList<QAction*> actions = Conf->Menu()->actions();
        for (QAction* a : Conf->Menu()->actions())
            if (a->menu()) actions += a->menu()->actions();
        for (QAction* a : actions)
            if (a->text() == AText) {
                a->trigger();
                ProcessEvents(1);
                return;
            }
        ADD_FAILURE() << "no menu item " << AText.toStdString();
    }
    // The stored control tree: "kind field-or-caption lft-rgt" by left bound.
    QStringList StoredTree()
    {
        // Each row reads as "kind field-or-caption lft-rgt", for example "TabSheet Контакты 7-16".
        // Tab sheets and the page control have no field, so the caption or '-' stands in. Ordering
        // by the left bound lists the nested set in pre-order.
        return Rows(QStringLiteral("select k.CTRLTRTP_NAME, coalesce(f.FLD_FIELD, t.CTRLTREE_CAPT, '-'), "
                                   "t.CTRLTREE_LFT || '-' || t.CTRLTREE_RGT from CTRLTREE t "
                                   "join CTRLTRTP k on k.CTRLTRTP_ID = t.CTRLTRTP_ID "
                                   "left join FLD f on f.FLD_ID = t.FLD_ID "
                                   "where t.CARD_ID = %1 order by t.CTRLTREE_LFT")
                        .arg(CardId));
    }
    QString Stored(const QString& AColumns, const QString& AField)
    {
        // Returns the requested columns of the control bound to AField as one space-joined row,
        // such as "0 1". The result is an empty string when no such control is stored.
        return Rows(QStringLiteral("select %1 from CTRLTREE t join FLD f on f.FLD_ID = t.FLD_ID "
                                   "where t.CARD_ID = %2 and f.FLD_FIELD = '%3'")
                        .arg(AColumns)
                        .arg(CardId)
                        .arg(AField))
            .value(0);
    }
    // Each coordinate and size is unscaled on its own axis, turning what the preview shows on
    // screen back into the units the database holds.
    static QRect Design(const QRect& AScreen)
    {
        return QRect(UnscaleX(AScreen.left()), UnscaleY(AScreen.top()), UnscaleX(AScreen.width()),
                     UnscaleY(AScreen.height()));
    }
    // Yields text such as "96,8 w196 label 8,10": the editor's left, top and width, then the
    // label's position.
    static QString Geometry(TWinCtrl* AWinCtrl)
    {
        // In stored pixels: the preview shows them scaled to the font.
        const QRect r = Design(AWinCtrl->WinControl->geometry());
        const QPoint l(UnscaleX(AWinCtrl->LabelCtrl->x()), UnscaleY(AWinCtrl->LabelCtrl->y()));
        return QStringLiteral("%1,%2 w%3 label %4,%5").arg(r.left()).arg(r.top()).arg(r.width()).arg(l.x()).arg(l.y());
    }
};

// A label moved onto its editor is named in a warning below the panel's
// buttons; moved back, the warning goes.
TEST_F(WinCardConfTest, ALabelOverlappingItsEditorIsWarnedAbout)
{
    Show();
    EXPECT_TRUE(Conf->lbWarning->isHidden()) << Conf->lbWarning->text().toStdString();
    const QString capt = Capt(QStringLiteral("CLIENT_NAME"));
    TWinCtrl* name = Focus(capt);
    ASSERT_NE(name, nullptr);
    int steps = 0;
    // Each btCaptUp click moves the label up until it meets its editor. The 100-step cap keeps a
    // control that never overlaps from looping forever, and the ASSERT_LT below fails the test in
    // that case.
    while (!name->LabelCtrl->geometry().intersects(name->WinControl->geometry()) && steps < 100) {
        Conf->AdjustClick(Conf->btCaptUp);
        ++steps;
    }
    ASSERT_LT(steps, 100);
    EXPECT_FALSE(Conf->lbWarning->isHidden());
    EXPECT_EQ(Conf->lbWarning->text(), QStringLiteral("Подпись «%1» заходит на своё поле: сдвиньте поле вправо или "
                                                      "подпись влево.").arg(capt));
    // Another field focused: the warning is about the card, so it stays.
    Focus(Capt(QStringLiteral("CLIENT_CITY")));
    EXPECT_FALSE(Conf->lbWarning->isHidden());
    Focus(capt);
    // The same number of btCaptDown clicks brings the label back to its starting place, so the
    // warning must disappear.
    for (int i = 0; i < steps; ++i) Conf->AdjustClick(Conf->btCaptDown);
    EXPECT_TRUE(Conf->lbWarning->isHidden());
}

TEST_F(WinCardConfTest, TheMenuFollowsTheKindOfTheFocusedNode)
{
    Show();
    const QString field = QStringLiteral("Добавить поле");
    const QString pages = QStringLiteral("Добавить панель вкладок");
    // With no node current the designer has nothing to offer, so the menu is empty.
    Conf->Tree()->setCurrentItem(nullptr);
    EXPECT_TRUE(MenuItems().isEmpty());
    // Node kinds in the demo card are checked in turn: the root "Структура", the page control
    // "Вкладки", a tab sheet and a field. Each kind gets its own set of commands.
    Focus(QStringLiteral("Структура"));
    EXPECT_EQ(MenuItems(), (QStringList{field, pages}));
    Focus(QStringLiteral("Вкладки"));
    EXPECT_EQ(MenuItems(), (QStringList{QStringLiteral("Добавить вкладку..."), QStringLiteral("Удалить панель вкладок")}));
    Focus(QStringLiteral("Контакты"));
    EXPECT_EQ(MenuItems(), (QStringList{field, pages, QStringLiteral("Переименовать вкладку..."),
                                        QStringLiteral("Удалить вкладку")}));
    Focus(Capt(QStringLiteral("CLIENT_NAME")));
    EXPECT_EQ(MenuItems(), (QStringList{field, QStringLiteral("Удалить поле")}));
    // Only fields without an editor are offered, also right after one was added.
    EXPECT_EQ(FieldItems(), QStringList{Capt(QStringLiteral("CLIENT_ID"))});
    Choose(Capt(QStringLiteral("CLIENT_ID")));
    EXPECT_TRUE(FieldItems().isEmpty());
    // A deleted field is offered again.
    Focus(Capt(QStringLiteral("CLIENT_PHONE")));
    Choose(QStringLiteral("Удалить поле"));
    EXPECT_EQ(FieldItems(), QStringList{Capt(QStringLiteral("CLIENT_PHONE"))});
}

TEST_F(WinCardConfTest, NewEditorsGoIntoTheFocusedContainerOrOneRowBelow)
{
    // Each case pairs a card width with the editor width expected for it: the card width minus
    // 104, held between 80 and 240. Traced: 300-104 gives 196, 500-104 gives 404 capped to 240,
    // and 150-104 gives 46 raised to 80.
    struct Case {
        int CardWidth;
        int EditorWidth;
    } cases[] = {{300, 196}, {500, 240}, {150, 80}};
    for (const Case& c : cases) {
        // Show reloads the card from the database for each case, so the CLIENT_ID editor added in
        // the previous case is gone again.
        Show(c.CardWidth);
        Focus(QStringLiteral("Структура"));
        Conf->AddField(Fld(QStringLiteral("CLIENT"), QStringLiteral("CLIENT_ID")));
        TWinCtrl* added = Conf->Focused();
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->Ctrl->Fld->Field, QStringLiteral("CLIENT_ID"));
        EXPECT_EQ(Geometry(added), QStringLiteral("96,8 w%1 label 8,10").arg(c.EditorWidth)) << c.CardWidth;
        // The key is read-only in both states.
        EXPECT_TRUE(added->Ctrl->ROAdd && added->Ctrl->ROEdt);
        EXPECT_FALSE(Conf->cbROAdd->isEnabled());
    }
    // With a field focused: one row below, same left and width.
    Focus(QStringLiteral("Контакты"));
    // CLIENT_NOTE is removed first so that it can be added again below the key. The key keeps
    // width 80 from the last, 150-wide case, so the note is 80 wide. Its top of 30 is one row of
    // 22 below the key's 8.
    Focus(Capt(QStringLiteral("CLIENT_NOTE")));
    Choose(QStringLiteral("Удалить поле"));
    TWinCtrl* key = Focus(Capt(QStringLiteral("CLIENT_ID")));
    Choose(Capt(QStringLiteral("CLIENT_NOTE")));
    TWinCtrl* note = Conf->Focused();
    EXPECT_EQ(Geometry(note), QStringLiteral("96,30 w80 label 8,32"));
    EXPECT_EQ(note->ParentWinCtrl, key->ParentWinCtrl);
    // The control tree follows at once: the root's last child.
    TCtrl* root = Conf->Preview()->Card->RootCtrl.get();
    EXPECT_EQ(root->Items(root->Count() - 1), note->Ctrl);
    EXPECT_TRUE(Conf->cbROAdd->isEnabled());
    EXPECT_FALSE(note->Ctrl->ROAdd || note->Ctrl->ROEdt);
}

TEST_F(WinCardConfTest, ABooleanIsASmallCheckBoxWhoseWidthStays)
{
    // The catalogue's view card: two check boxes, the view's object not on it.
    CardId = Id(QStringLiteral("select CARD_ID from CARD where CARD_NAME = 'Tbl'"));
    Conf->SetCardId(CardId);
    ProcessEvents();
    auto capt = [&](const QString& AField) { return Fld(QStringLiteral("TBL"), AField)->Capt; };
    // TBL_DEV is removed so that it can be re-added below TBL_DEFAULT.
    Focus(capt(QStringLiteral("TBL_DEV")));
    Choose(QStringLiteral("Удалить поле"));
    TWinCtrl* def = Focus(capt(QStringLiteral("TBL_DEFAULT")));
    const QRect box = Design(def->WinControl->geometry());
    // For a check box both size-up buttons are disabled while moving is still allowed. Clicking
    // width-up anyway leaves the width unchanged.
    EXPECT_FALSE(Conf->btWidthUp->isEnabled() || Conf->btHeightUp->isEnabled());
    EXPECT_TRUE(Conf->btLeft->isEnabled() && Conf->btCaptUp->isEnabled());
    Conf->AdjustClick(Conf->btWidthUp);
    EXPECT_EQ(Design(def->WinControl->geometry()).width(), box.width());
    Choose(capt(QStringLiteral("TBL_DEV")));
    TWinCtrl* dev = Conf->Focused();
    EXPECT_EQ(dev->Ctrl->CtrlType, ctBoolean);
    // The re-added check box sits 22 below the one above it at a fixed 16 by 17 size. Save stores
    // that size as "16 17".
    EXPECT_EQ(Design(dev->WinControl->geometry()), QRect(box.left(), box.top() + 22, 16, 17));
    // Below a check box an edit is 160 wide.
    Focus(capt(QStringLiteral("TBL_DEFAULT")));
    Choose(Fld(QStringLiteral("TBL"), QStringLiteral("OBJ_ID"))->Capt);
    // An edit added below a check box does not copy the box's width and gets 160 instead.
    EXPECT_EQ(Design(Conf->Focused()->WinControl->geometry()).width(), 160);
    Conf->DoSave();
    EXPECT_EQ(Stored(QStringLiteral("t.CTRLTREE_CWIDTH, t.CTRLTREE_CHEIGHT"), QStringLiteral("TBL_DEV")),
              QStringLiteral("16 17"));
}

TEST_F(WinCardConfTest, DeletingATabAndSavingWritesAConsecutiveTreeWithoutIt)
{
    Show();
    Focus(QStringLiteral("Реквизиты"));
    // Removing the tab "Реквизиты" leaves nine nodes, so a consecutive nested set spans 1 to 18
    // with no gaps.
    Choose(QStringLiteral("Удалить вкладку"));
    // A move and a flag on the way.
    Focus(Capt(QStringLiteral("CLIENT_NAME")));
    Conf->AdjustClick(Conf->btRigth);
    Conf->AdjustClick(Conf->btBottom);
    Conf->AdjustClick(Conf->btCaptUp);
    // Ticking read-only in edit mode is what later reads back as "0 1" for ROADD and ROEDT.
    Conf->cbROEdt->click();
    const QString name = Geometry(Conf->Focused());
    Conf->DoSave();
    const QStringList expected{
        QStringLiteral("Root - 1-18"),           QStringLiteral("EditStr CLIENT_NAME 2-3"),
        QStringLiteral("EditStr CLIENT_CITY 4-5"), QStringLiteral("PageControl - 6-17"),
        QStringLiteral("TabSheet Контакты 7-16"),  QStringLiteral("EditStr CLIENT_CONTACT 8-9"),
        QStringLiteral("EditStr CLIENT_PHONE 10-11"), QStringLiteral("EditStr CLIENT_EMAIL 12-13"),
        QStringLiteral("EditStr CLIENT_NOTE 14-15")};
    EXPECT_EQ(StoredTree(), expected);
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1").arg(CardId)), 9);
    EXPECT_EQ(Stored(QStringLiteral("t.CTRLTREE_ROADD, t.CTRLTREE_ROEDT"), QStringLiteral("CLIENT_NAME")),
              QStringLiteral("0 1"));
    // Shown again from the database: the same layout.
    Conf->SetCardId(Variant::Null());
    Show();
    EXPECT_EQ(Geometry(Focus(Capt(QStringLiteral("CLIENT_NAME")))), name);
    EXPECT_TRUE(Conf->cbROEdt->isChecked());
    // Saving twice gives the same tree.
    Conf->DoSave();
    EXPECT_EQ(StoredTree(), expected);
}

TEST_F(WinCardConfTest, ANewTabTakesItsNameAndFieldsAndIsSaved)
{
    Show();
    Focus(QStringLiteral("Контакты"));
    Choose(QStringLiteral("Удалить вкладку"));
    Focus(QStringLiteral("Вкладки"));
    // Builds a handler for TModalScript that fills in the given text and accepts the dialog. It
    // returns false for any modal window that is not a QInputDialog.
    auto answer = [](const QString& AText) {
        return [AText](QWidget* AModal) {
            auto* dialog = qobject_cast<QInputDialog*>(AModal);
            if (!dialog) return false;
            dialog->setTextValue(AText);
            dialog->accept();
            return true;
        };
    };
    {
        TModalScript script({answer(QStringLiteral("Связь"))});
        Conf->AddTabSheet();
        EXPECT_TRUE(script.Wait());
    }
    EXPECT_EQ(Conf->Tree()->currentItem()->text(0), QStringLiteral("Связь"));
    // AddField goes into the tab just created, since that tab is the current node after
    // AddTabSheet.
    Conf->AddField(Fld(QStringLiteral("CLIENT"), QStringLiteral("CLIENT_PHONE")));
    Focus(QStringLiteral("Связь"));
    {
        TModalScript script({answer(QStringLiteral("Телефоны"))});
        Conf->RenameTabSheet();
        EXPECT_TRUE(script.Wait());
    }
    EXPECT_EQ(Conf->Tree()->currentItem()->text(0), QStringLiteral("Телефоны"));
    Conf->DoSave();
    const QStringList stored = StoredTree();
    // Ten nodes now give the root 1-20, and the renamed tab with its one field closes the stored
    // tree.
    EXPECT_EQ(stored.mid(stored.size() - 2),
              (QStringList{QStringLiteral("TabSheet Телефоны 15-18"), QStringLiteral("EditStr CLIENT_PHONE 16-17")}));
    EXPECT_EQ(stored.value(0), QStringLiteral("Root - 1-20"));
}

TEST_F(WinCardConfTest, RootButtonsResizeTheCardAndSaveStoresItsSizes)
{
    Show(440);
    TWinCard* preview = Conf->Preview();
    ASSERT_NE(preview->WinDetBook, nullptr);
    // With detail sets present, the preview's detail book is disabled.
    EXPECT_FALSE(preview->WinDetBook->Enabled());
    const int heightAtr = UnscaleY(preview->HeightAtr());
    Focus(QStringLiteral("Структура"));
    EXPECT_TRUE(Conf->btWidthUp->isEnabled() && Conf->btHeightUp->isEnabled());
    // On the root only the size buttons work, while position, caption and read-only controls are
    // disabled.
    EXPECT_FALSE(Conf->btLeft->isEnabled() || Conf->btCaptUp->isEnabled() || Conf->cbROAdd->isEnabled());
    Conf->AdjustClick(Conf->btWidthUp);
    Conf->AdjustClick(Conf->btWidthUp);
    Conf->AdjustClick(Conf->btWidthDown);
    Conf->AdjustClick(Conf->btHeightUp);
    // Traced: 440 plus 8, plus 8, minus 8 gives 448. The single height-up click adds 8 to the
    // attribute area.
    EXPECT_EQ(UnscaleX(preview->Width()), 448);
    EXPECT_EQ(UnscaleY(preview->HeightAtr()), heightAtr + 8);
    Conf->DoSave();
    EXPECT_EQ(CommittedValue(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(CardId)), 448);
    EXPECT_EQ(CommittedValue(QStringLiteral("select CARD_HEIGHTATR from CARD where CARD_ID = %1").arg(CardId)),
              heightAtr + 8);
}

TEST_F(WinCardConfTest, WithoutDetailsTheHeightButtonsResizeTheWindow)
{
    const QString sets = QStringLiteral("(select DETBOOK_ID from DETBOOK where OBJ_ID = %1)").arg(Obj(QStringLiteral("CLIENT"))->Id);
    // Rows in DETDEP and USRDET that name the client's detail sets are deleted before the sets
    // themselves, leaving the card with no detail book.
    S.Exec(QStringLiteral("delete from DETDEP where DETBOOK_ID in ") + sets);
    S.Exec(QStringLiteral("delete from USRDET where DETBOOK_ID in ") + sets);
    S.Exec(QStringLiteral("delete from DETBOOK where DETBOOK_ID in ") + sets);
    Show();
    TWinCard* preview = Conf->Preview();
    ASSERT_EQ(preview->WinDetBook, nullptr);
    const int height = preview->Height();
    const int heightAtr = UnscaleY(preview->HeightAtr());
    Focus(QStringLiteral("Структура"));
    Conf->AdjustClick(Conf->btHeightDown);
    EXPECT_EQ(UnscaleY(preview->HeightAtr()), heightAtr - 8);
    // Without a detail book, shrinking the attribute area also shrinks the whole preview window.
    EXPECT_LT(preview->Height(), height);
    Conf->DoSave();
    EXPECT_EQ(CommittedValue(QStringLiteral("select CARD_HEIGHTATR from CARD where CARD_ID = %1").arg(CardId)),
              heightAtr - 8);
}

TEST_F(WinCardConfTest, AFailedSaveIsRolledBackAndCanBeRepeated)
{
    const QStringList before = StoredTree();
    // Makes every insert into CTRLTREE fail with the given message. The trigger it creates is
    // dropped further down by name.
    RefuseInserts(QStringLiteral("CTRLTREE"), QStringLiteral("Элементы не приняты"));
    Show();
    Focus(QStringLiteral("Реквизиты"));
    Choose(QStringLiteral("Удалить вкладку"));
    Focus(QStringLiteral("Структура"));
    Conf->AdjustClick(Conf->btWidthUp);
    EXPECT_TRUE(ErrorOf([&] { Conf->DoSave(); }).contains(QStringLiteral("Элементы не приняты")));
    // The failed save leaves both the tree and the card's width exactly as before: nothing partial
    // stays committed.
    EXPECT_EQ(StoredTree(), before);
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1").arg(CardId)),
              before.size());
    EXPECT_EQ(CommittedValue(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(CardId)), 440);
    // The layout reached stays, and a second save after the refusal is lifted stores it.
    S.Exec(QStringLiteral("drop trigger CTRLTREE_REFUSE"));
    CommitRetaining();
    // The designer still holds the edited layout, so the repeated save writes nine nodes and width
    // 448.
    Conf->DoSave();
    EXPECT_EQ(StoredTree().size(), 9);
    EXPECT_EQ(CommittedValue(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(CardId)), 448);
}

TEST_F(WinCardConfTest, ChoosingAnotherCardDropsUnsavedChanges)
{
    Show();
    Focus(QStringLiteral("Реквизиты"));
    Choose(QStringLiteral("Удалить вкладку"));
    // Switching cards discards the deleted tab. When the Client card is shown again, "Реквизиты"
    // is there once more.
    Conf->SetCardId(Id(QStringLiteral("select CARD_ID from CARD where CARD_NAME = 'Deal'")));
    EXPECT_FALSE(Conf->cbROAdd->isEnabled() || Conf->btLeft->isEnabled());
    Show();
    EXPECT_NE(Focus(QStringLiteral("Реквизиты")), nullptr);
    // With a null id there is no preview, no tree and nothing to save.
    Conf->SetCardId(Variant::Null());
    EXPECT_EQ(Conf->Preview(), nullptr);
    EXPECT_EQ(Conf->Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(Conf->SaveBtn()->Enabled());
}

TEST_F(WinCardConfTest, ACardThatCannotBeBuiltIsNotShownAtAll)
{
    Show();
    // A right bound of 1 on the node whose left bound is 2 makes an impossible nested set, so
    // building the card raises an error.
    S.Exec(QStringLiteral("update CTRLTREE set CTRLTREE_RGT = 1 where CARD_ID = %1 and CTRLTREE_LFT = 2").arg(CardId));
    EXPECT_NE(ErrorOf([&] { Conf->SetCardId(CardId); }), QStringLiteral("<no error>"));
    EXPECT_EQ(Conf->Preview(), nullptr);
    EXPECT_EQ(Conf->Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(Conf->CardId().IsNull());
    EXPECT_FALSE(Conf->SaveBtn()->Enabled());
    // With no card loaded, DoSave returns without writing anything.
    Conf->DoSave();  // nothing to save
}

}  // namespace

TEST_F(WinCardConfTest, AFieldAddedToATabNotShownYetTakesTheTabsWidth)
{
    Show(600);
    // "Контакты" is the second tab: the preview has never shown it.
    Focus(QStringLiteral("Примечание"));
    Conf->DeleteFocused();
    TWinCtrl* pages = Focus(QStringLiteral("Вкладки"));
    ASSERT_NE(pages, nullptr);
    // The tab's usable width is the page control's width minus 8. The ASSERT keeps the
    // width-minus-104 rule clear of its lower bound of 80.
    const int tabWidth = UnscaleX(pages->WinControl->width()) - 8;
    ASSERT_GT(tabWidth - 104, 80);
    TWinCtrl* tab = Focus(QStringLiteral("Контакты"));
    ASSERT_NE(tab, nullptr);
    ASSERT_FALSE(tab->WinControl->isVisible());

    Conf->AddField(Fld(QStringLiteral("CLIENT"), QStringLiteral("CLIENT_NOTE")));
    EXPECT_EQ(Conf->Focused()->Ctrl->CWidth, qBound(80, tabWidth - 104, 240));
    Focus(QStringLiteral("Контакты"));
    Conf->AddPageControl();
    // A page control added inside a tab takes the tab's width minus 16.
    EXPECT_EQ(Conf->Focused()->Ctrl->CWidth, tabWidth - 16);
}

TEST_F(WinCardConfTest, TwoAdministratorsSavingOneCardDoNotOverwriteEachOther)
{
    Show(440);
    // A second designer on the same card plays the other administrator. It reads the card before
    // either designer saves.
    TWinCardConf other(Host.get(), Host.get());
    other.GetPanel()->setGeometry(0, 0, 900, 700);
    other.SetCardId(CardId);
    ProcessEvents();

    // The other administrator widens the card and saves first.
    other.Tree()->setCurrentItem(other.Tree()->topLevelItem(0));
    ProcessEvents(1);
    other.AdjustClick(other.btWidthUp);
    other.DoSave();
    const int saved = Id(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(CardId));
    EXPECT_EQ(saved, 448);
    const QStringList tree = StoredTree();

    // This one's save, made on what it read before, is refused and changes nothing.
    Focus(QStringLiteral("Структура"));
    Conf->AdjustClick(Conf->btWidthDown);
    Focus(QStringLiteral("Примечание"));
    Conf->DeleteFocused();
    // This designer's save is built on what it read before the other save, so it is refused with a
    // message, and the stored width and tree stay as the other administrator left them.
    const QString message = ErrorOf([&] { Conf->DoSave(); });
    EXPECT_TRUE(message.contains(QStringLiteral("изменил другой пользователь"))) << message.toStdString();
    EXPECT_EQ(Id(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(CardId)), saved);
    EXPECT_EQ(StoredTree(), tree);

    // Shown anew, the card is saved as usual.
    Show();
    Focus(QStringLiteral("Структура"));
    Conf->AdjustClick(Conf->btWidthDown);
    EXPECT_EQ(ErrorOf([&] { Conf->DoSave(); }), "<no error>");
    EXPECT_EQ(Id(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(CardId)), saved - 8);
}
