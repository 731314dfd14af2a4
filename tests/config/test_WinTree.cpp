// The column tree editor on the demo catalogue: the field tree with its
// references and breaks, ticks loaded from a view, and saving them back in
// the order of the fields.
#include "EditorsTest.h"
#include "config/WinTree.h"

#include <QStringList>

namespace {

// The fixture wraps one column-tree editor. Its helpers find items by field name through NodeFld,
// so tests can tick and read paths such as DEAL_ID>CLIENT_ID>CLIENT_NAME.
class WinTreeTest : public EditorsTest {
protected:
    WinTreeTest() : Tree(std::make_unique<TWinTree>(Host.get(), Host.get())) {}
    ~WinTreeTest() override { Tree.reset(); }

    std::unique_ptr<TWinTree> Tree;

    // Returns the TBL_ID of the view with that name. The name goes straight into the SQL text.
    int ViewId(const QString& AName) { return Id(QStringLiteral("select TBL_ID from TBL where TBL_NAME = '%1'").arg(AName)); }

    // The node reached by a path of column names from the top level (nil when
    // there is none); the branches on the way are built.
    QTreeWidgetItem* Node(const QStringList& APath)
    {
        // The walk starts above the top level. While node is null, each step searches the
        // top-level items; after that it searches the current item's children.
        QTreeWidgetItem* node = nullptr;
        for (const QString& field : APath) {
            // Branches are built on demand, so EnsureChildren must run before childCount is read.
            // Top-level items need no such call.
            if (node) Tree->EnsureChildren(node);
            const int count = node ? node->childCount() : Tree->Tree()->topLevelItemCount();
            QTreeWidgetItem* found = nullptr;
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem* child = node ? node->child(i) : Tree->Tree()->topLevelItem(i);
                if (Tree->NodeFld(child)->Field == field) found = child;
            }
            // A step with no matching field ends the walk with nullptr. The virtual-field check
            // relies on this.
            if (!found) return nullptr;
            node = found;
        }
        return node;
    }
    void Tick(const QStringList& APath, bool AOn = true)
    {
        QTreeWidgetItem* node = Node(APath);
        // ASSERT inside a void helper returns only from Tick, not from the test. The joined path
        // goes into the failure message.
        ASSERT_NE(node, nullptr) << APath.join('>').toStdString();
        node->setCheckState(0, AOn ? Qt::Checked : Qt::Unchecked);
    }
    // Ticked nodes, as paths, walking only the built branches.
    QStringList Ticked(QTreeWidgetItem* ANode = nullptr, const QString& APrefix = {})
    {
        QStringList result;
        const int count = ANode ? ANode->childCount() : Tree->Tree()->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* child = ANode ? ANode->child(i) : Tree->Tree()->topLevelItem(i);
            const QString path = APrefix + Tree->NodeFld(child)->Field;
            // An item with no check-state data has no box at all. It is skipped here rather than
            // read as unchecked; keys are such items.
            if (child->data(0, Qt::CheckStateRole).isValid() && child->checkState(0) == Qt::Checked) result << path;
            // Recurses into every built child, ticked or not, joining levels with ">". A ticked
            // leaf two references down therefore comes out as DEAL_ID>CLIENT_ID>CLIENT_NAME.
            result += Ticked(child, path + QStringLiteral(">"));
        }
        return result;
    }
    void UntickAll(QTreeWidgetItem* ANode = nullptr)
    {
        const int count = ANode ? ANode->childCount() : Tree->Tree()->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* child = ANode ? ANode->child(i) : Tree->Tree()->topLevelItem(i);
            // Only items that already carry a box are set, so unticking never adds a box to a key.
            if (child->data(0, Qt::CheckStateRole).isValid()) child->setCheckState(0, Qt::Unchecked);
            UntickAll(child);
        }
    }
    bool AnyCheckBox(QTreeWidgetItem* ANode = nullptr)
    {
        const int count = ANode ? ANode->childCount() : Tree->Tree()->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* child = ANode ? ANode->child(i) : Tree->Tree()->topLevelItem(i);
            // Returns true at the first item anywhere in the built tree that has check-state data.
            if (child->data(0, Qt::CheckStateRole).isValid() || AnyCheckBox(child)) return true;
        }
        return false;
    }
    // The stored column tree: "FIELD lft-rgt" in the order of the left bounds,
    // as committed (another connection's view).
    QStringList StoredTree(int ATblId)
    {
        // Ordering by left bound gives a pre-order walk: each parent comes before its children, as
        // in "CLIENT_ID 1-8" before "CLIENT_NAME 2-3".
        QStringList result;
        const QList<int> ids =
            Ints(QStringLiteral("select TBLTREE_ID from TBLTREE where TBL_ID = %1 order by TBLTREE_LFT").arg(ATblId));
        for (int id : ids) {
            const QString where = QStringLiteral(" from TBLTREE where TBLTREE_ID = %1").arg(id);
            // Each column's field, left and right bound are read committed, one query per value,
            // by row id. A field id that ObjList does not know shows as "?".
            const TFld* fld = ObjList->GetFldById(CommittedValue(QStringLiteral("select FLD_ID") + where));
            result << QStringLiteral("%1 %2-%3")
                          .arg(fld ? fld->Field : QStringLiteral("?"))
                          .arg(CommittedValue(QStringLiteral("select TBLTREE_LFT") + where))
                          .arg(CommittedValue(QStringLiteral("select TBLTREE_RGT") + where));
        }
        return result;
    }
};

TEST_F(WinTreeTest, ReferencesOpenUntilAKeyRepeatsOnTheWayDown)
{
    // Builds the tree of FLD itself, whose keys point back to FLD and also to DEP.
    Tree->Init(Obj(QStringLiteral("FLD")));
    // Virtual fields are not offered.
    EXPECT_EQ(Node({QStringLiteral("OBJ_ID_V")}), nullptr);
    // A key to the object itself: its fields once, the same key below as a break.
    QTreeWidgetItem* self = Node({QStringLiteral("FLD_ID_AGR"), QStringLiteral("FLD_ID_AGR")});
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->text(0), Fld(QStringLiteral("FLD"), QStringLiteral("FLD_ID_AGR"))->Capt + QStringLiteral(" (break)"));
    Tree->EnsureChildren(self);
    EXPECT_EQ(self->childCount(), 0);
    // Two objects referring to each other: FLD > DEP > FLD expands once more,
    // then the key back to DEP repeats.
    QTreeWidgetItem* back = Node({QStringLiteral("DEP_ID_AGR"), QStringLiteral("FLD_ID_PAR")});
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->text(0).endsWith(QStringLiteral(" (break)")));
    QTreeWidgetItem* repeat = Node({QStringLiteral("DEP_ID_AGR"), QStringLiteral("FLD_ID_PAR"), QStringLiteral("DEP_ID_AGR")});
    ASSERT_NE(repeat, nullptr);
    EXPECT_TRUE(repeat->text(0).endsWith(QStringLiteral(" (break)")));
    // Keys carry no check box, other fields do once a view is shown.
    Tree->SetTblId(ViewId(QStringLiteral("Fld")));
    EXPECT_FALSE(Node({QStringLiteral("DEP_ID_AGR")})->data(0, Qt::CheckStateRole).isValid());
    EXPECT_TRUE(Node({QStringLiteral("FLD_CAPT")})->data(0, Qt::CheckStateRole).isValid());
    EXPECT_TRUE(Node({QStringLiteral("DEP_ID_AGR"), QStringLiteral("DEP_CAPT")})->data(0, Qt::CheckStateRole).isValid());
}

TEST_F(WinTreeTest, WithoutAViewNothingCanBeTickedOrSaved)
{
    // With no view set, the built tree has no boxes and Save is disabled. A null id brings both
    // back.
    Tree->Init(Obj(QStringLiteral("CLIENT")));
    EXPECT_FALSE(AnyCheckBox());
    EXPECT_FALSE(Tree->SaveBtn()->Enabled());
    const int view = ViewId(QStringLiteral("Clients"));
    Tree->SetTblId(view);
    EXPECT_TRUE(Tree->SaveBtn()->Enabled());
    Tree->SetTblId(Variant::Null());
    EXPECT_FALSE(AnyCheckBox());
    EXPECT_FALSE(Tree->SaveBtn()->Enabled());
}

TEST_F(WinTreeTest, TicksShowTheViewsColumnsAndSaveInFieldOrder)
{
    const int view = ViewId(QStringLiteral("Clients"));
    Tree->Init(Obj(QStringLiteral("CLIENT")));
    Tree->SetTblId(view);
    // The Clients view loads five ticked fields, listed in top-level order.
    EXPECT_EQ(Ticked(), (QStringList{QStringLiteral("CLIENT_NAME"), QStringLiteral("CLIENT_INN"),
                                     QStringLiteral("CLIENT_CITY"), QStringLiteral("CLIENT_CONTACT"),
                                     QStringLiteral("CLIENT_PHONE")}));
    UntickAll();
    // Ticked last field first: the stored order is still the field order.
    Tick({QStringLiteral("CLIENT_PHONE")});
    Tick({QStringLiteral("CLIENT_ADDR")});
    Tick({QStringLiteral("CLIENT_NAME")});
    Tree->Save();
    // The root wraps three leaves of width 2, so its right bound is 1 + 3*2 + 1 = 8, with the
    // leaves at 2-3, 4-5 and 6-7.
    EXPECT_EQ(StoredTree(view), (QStringList{QStringLiteral("CLIENT_ID 1-8"), QStringLiteral("CLIENT_NAME 2-3"),
                                             QStringLiteral("CLIENT_ADDR 4-5"), QStringLiteral("CLIENT_PHONE 6-7")}));
    // Unticking everything leaves the root alone.
    UntickAll();
    Tree->Save();
    // With no leaves left, the root's bounds shrink to 1-2.
    EXPECT_EQ(StoredTree(view), QStringList{QStringLiteral("CLIENT_ID 1-2")});
}

TEST_F(WinTreeTest, AFieldTwoReferencesDownIsStoredAsAChainAndShownAgain)
{
    const int view = ViewId(QStringLiteral("Payments"));
    Tree->Init(Obj(QStringLiteral("DEALPAYM")));
    Tree->SetTblId(view);
    // A loaded tick under a reference also leaves that branch expanded.
    EXPECT_TRUE(Ticked().contains(QStringLiteral("DEAL_ID>DEAL_NUM")));
    EXPECT_TRUE(Node({QStringLiteral("DEAL_ID")})->isExpanded());
    UntickAll();
    Tick({QStringLiteral("DEAL_ID"), QStringLiteral("CLIENT_ID"), QStringLiteral("CLIENT_NAME")});
    Tree->Save();
    // Each reference on the path becomes a nested node. DEAL_ID 2-7 holds CLIENT_ID 3-6, which
    // holds CLIENT_NAME 4-5, all inside the root at 1-8.
    EXPECT_EQ(StoredTree(view), (QStringList{QStringLiteral("DEALPAYM_ID 1-8"), QStringLiteral("DEAL_ID 2-7"),
                                             QStringLiteral("CLIENT_ID 3-6"), QStringLiteral("CLIENT_NAME 4-5")}));
    // Shown again from the database, on a tree built anew.
    Tree->Init(Obj(QStringLiteral("DEALPAYM")));
    Tree->SetTblId(view);
    // Ticked walks only built branches, so the three-level path appears only because SetTblId
    // built DEAL_ID and CLIENT_ID while loading.
    EXPECT_EQ(Ticked(), QStringList{QStringLiteral("DEAL_ID>CLIENT_ID>CLIENT_NAME")});
}

TEST_F(WinTreeTest, AFailedSaveIsRolledBackAndKeepsTheTicks)
{
    const int view = ViewId(QStringLiteral("Clients"));
    const QStringList before = StoredTree(view);
    // Inserts into TBLTREE now fail with this message.
    RefuseInserts(QStringLiteral("TBLTREE"), QStringLiteral("Столбцы не приняты"));
    Tree->Init(Obj(QStringLiteral("CLIENT")));
    Tree->SetTblId(view);
    Tick({QStringLiteral("CLIENT_EMAIL")});
    const QStringList ticks = Ticked();
    EXPECT_TRUE(ErrorOf([&] { Tree->Save(); }).contains(QStringLiteral("Столбцы не приняты")));
    // The committed tree and the row count both match the snapshot, so any rows Save deleted were
    // restored.
    EXPECT_EQ(StoredTree(view), before);
    EXPECT_EQ(Ints(QStringLiteral("select count(*) from TBLTREE where TBL_ID = %1").arg(view)).value(0),
              before.size());
    // The ticks in the widget are still as the user left them after the failed save.
    EXPECT_EQ(Ticked(), ticks);
}

TEST_F(WinTreeTest, ARebuiltTreeWritesNothingUntilTheViewIsShownAgain)
{
    const int view = ViewId(QStringLiteral("Clients"));
    const QStringList before = StoredTree(view);
    Tree->Init(Obj(QStringLiteral("CLIENT")));
    Tree->SetTblId(view);
    // The second Init drops the ticks loaded by the first SetTblId. Save then refuses with this
    // message instead of writing an unticked tree.
    Tree->Init(Obj(QStringLiteral("CLIENT")));
    EXPECT_EQ(ErrorOf([&] { Tree->Save(); }),
              QStringLiteral("Дерево столбцов построено заново: выберите представление ещё раз, чтобы отметить и "
                             "сохранить столбцы."));
    EXPECT_EQ(StoredTree(view), before);
    // TblId still holds the view after Init, so setting it again reloads the five ticks.
    Tree->SetTblId(Tree->TblId());
    EXPECT_EQ(Ticked().size(), 5);
}

TEST_F(WinTreeTest, AColumnOfAFieldTheObjectLacksIsNotShownAndSaveDropsIt)
{
    const int view = ViewId(QStringLiteral("Clients"));
    const QString root = QStringLiteral(" from TBLTREE where TBL_ID = %1 and TBLTREE_LFT = 1").arg(view);
    // Adds a DEAL_NUM column, a field of another object, under the Clients root. With old right
    // bound R, the root becomes R+2 and the new node takes R to R+1, just inside it.
    const int rgt = Id(QStringLiteral("select TBLTREE_RGT") + root);
    S.Exec(QStringLiteral("update TBLTREE set TBLTREE_RGT = %1 where TBL_ID = %2 and TBLTREE_LFT = 1").arg(rgt + 2).arg(view));
    S.Exec(QStringLiteral("insert into TBLTREE (TBLTREE_ID, TBL_ID, FLD_ID, TBLTREE_LFT, TBLTREE_RGT) "
                          "values (gen_id(TBLTREE_ID, 1), %1, %2, %3, %4)")
               .arg(view)
               .arg(Fld(QStringLiteral("DEAL"), QStringLiteral("DEAL_NUM"))->Id)
               .arg(rgt)
               .arg(rgt + 1));
    Tree->Init(Obj(QStringLiteral("CLIENT")));
    Tree->SetTblId(view);
    // Still five ticks, so the foreign column is not shown.
    EXPECT_EQ(Ticked().size(), 5);
    Tree->Save();
    const QStringList stored = StoredTree(view);
    // Six rows remain: the root plus five columns. The root spans 1 + 5*2 + 1 = 12, and DEAL_NUM
    // is gone.
    EXPECT_EQ(stored.size(), 6);
    EXPECT_EQ(stored.value(0), QStringLiteral("CLIENT_ID 1-12"));
    EXPECT_FALSE(stored.join(' ').contains(QStringLiteral("DEAL_NUM")));
}

}  // namespace
