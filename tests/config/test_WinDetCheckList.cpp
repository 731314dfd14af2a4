// The detail-set composition list on the demo deals: the detail links of
// the object, the marks of the set shown, and Save rewriting the set's links
// under one commit.
#include "EditorsTest.h"
#include "config/WinDetCheckList.h"

namespace {

class WinDetCheckListTest : public EditorsTest {
protected:
    WinDetCheckListTest() : List(std::make_unique<TWinDetCheckList>(Host.get(), Host.get()))
    {
        DealSet = SetId(QStringLiteral("Deal"));
        MoneySet = SetId(QStringLiteral("DealMoney"));
    }
    // Resets the list in the destructor body, so it is destroyed before any fixture member, Host
    // included, is torn down.
    ~WinDetCheckListTest() override { List.reset(); }

    std::unique_ptr<TWinDetCheckList> List;
    // Both hold 0 until the constructor body fills them from the DETBOOK lookup by name.
    int DealSet = 0, MoneySet = 0;

    // Returns the id of the DETBOOK row with that name. The name is pasted into the SQL text, so
    // it must not contain a quote.
    int SetId(const QString& AName)
    {
        return Id(QStringLiteral("select DETBOOK_ID from DETBOOK where DETBOOK_NAME = '%1'").arg(AName));
    }
    QStringList Captions()
    {
        QStringList result;
        // Reads column 0 of each top-level item in the tree's own order, which is the order the
        // tests compare captions in.
        for (int i = 0; i < List->Tree()->topLevelItemCount(); ++i) result << List->Tree()->topLevelItem(i)->text(0);
        return result;
    }
    QList<bool> Marks()
    {
        QList<bool> result;
        // Holds one entry per list index as Checked reports it, so its length always equals Count.
        for (int i = 0; i < List->Count(); ++i) result << List->Checked(i);
        return result;
    }
    // The child tables of the set's links, as stored (session view) and as committed.
    QStringList Stored(int ASet)
    {
        return Rows(QStringLiteral("select o.OBJ_TABLE from DETDEP d join DEP p on p.DEP_ID = d.DEP_ID "
                                   "join FLD f on f.FLD_ID = p.FLD_ID_CHI join OBJ o on o.OBJ_ID = f.OBJ_ID "
                                   "where d.DETBOOK_ID = %1 order by d.DETDEP_ID")
                        .arg(ASet));
    }
    // Counts the set's DETDEP rows through CommittedValue, so rows written but not yet committed
    // do not show here.
    int Committed(int ASet)
    {
        return CommittedValue(QStringLiteral("select count(*) from DETDEP where DETBOOK_ID = %1").arg(ASet));
    }
    // Walks DEAL's child links and returns the first whose child field belongs to the object with
    // that table, or nullptr if none does. Tests use it to change a link object in memory.
    TObjLink* Link(const QString& AChildTable)
    {
        TObj* deal = Obj(QStringLiteral("DEAL"));
        for (int i = 0; i < deal->ChildList->Count(); ++i)
            if (deal->ChildList->Items(i)->ChildFld->Obj->Table == AChildTable) return deal->ChildList->Items(i);
        return nullptr;
    }
};

TEST_F(WinDetCheckListTest, ListsTheDetailLinksAndMarksTheSetShown)
{
    List->SetObj(Obj(QStringLiteral("DEAL")));
    // DEAL has three detail links, listed in this order: products, payments, shipments.
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Продукты сделки"), QStringLiteral("Платежи"),
                                       QStringLiteral("Отгрузки")}));
    // No set: nothing marked, nothing to save, the boxes not usable.
    EXPECT_EQ(Marks(), (QList<bool>{false, false, false}));
    EXPECT_FALSE(List->SaveBtn()->Enabled());
    EXPECT_FALSE(List->Tree()->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
    // The Deal set holds all three links and DealMoney only the first two. So the marks read
    // true,true,true, then true,true,false.
    List->SetDetBookId(DealSet);
    EXPECT_EQ(Marks(), (QList<bool>{true, true, true}));
    EXPECT_TRUE(List->SaveBtn()->Enabled());
    EXPECT_TRUE(List->Tree()->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
    List->SetDetBookId(MoneySet);
    EXPECT_EQ(Marks(), (QList<bool>{true, true, false}));
    // A null id returns the list to the state with no set shown.
    List->SetDetBookId(Variant::Null());
    EXPECT_EQ(Marks(), (QList<bool>{false, false, false}));
    EXPECT_FALSE(List->SaveBtn()->Enabled());
}

TEST_F(WinDetCheckListTest, SaveRewritesTheSetFromTheMarks)
{
    List->SetObj(Obj(QStringLiteral("DEAL")));
    List->SetDetBookId(DealSet);
    // Unmarking index 1 drops DEALPAYM. DEALPROD and DEALSHIP stay stored, still in link order.
    List->SetChecked(1, false);
    List->SaveDetDeps();
    EXPECT_EQ(Stored(DealSet), (QStringList{QStringLiteral("DEALPROD"), QStringLiteral("DEALSHIP")}));
    // Two rows read through the committed view show that Save committed the rewrite, not just
    // wrote it in the session.
    EXPECT_EQ(Committed(DealSet), 2);
    // Twice without changes: the same links.
    List->SaveDetDeps();
    EXPECT_EQ(Stored(DealSet), (QStringList{QStringLiteral("DEALPROD"), QStringLiteral("DEALSHIP")}));
    // The other set is untouched; unchecking everything empties this one.
    EXPECT_EQ(Committed(MoneySet), 2);
    for (int i = 0; i < List->Count(); ++i) List->SetChecked(i, false);
    List->SaveDetDeps();
    EXPECT_EQ(Committed(DealSet), 0);
}

TEST_F(WinDetCheckListTest, ALinkNoLongerADetailIsNotListedAndDroppedBySave)
{
    // The flag is cleared before SetObj so the list is built with it. The payments link then drops
    // out of the captions, and the marks list has two entries.
    Link(QStringLiteral("DEALPAYM"))->Det = false;
    List->SetObj(Obj(QStringLiteral("DEAL")));
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Продукты сделки"), QStringLiteral("Отгрузки")}));
    List->SetDetBookId(DealSet);
    EXPECT_EQ(Marks(), (QList<bool>{true, true}));
    // Deal's stored DEALPAYM link is gone after Save, although the list never showed it.
    List->SaveDetDeps();
    EXPECT_EQ(Stored(DealSet), (QStringList{QStringLiteral("DEALPROD"), QStringLiteral("DEALSHIP")}));
}

TEST_F(WinDetCheckListTest, AFailedInsertRollsBackTheDeleteToo)
{
    const QStringList before = Stored(DealSet);
    // Inserts into DETDEP now fail with this message. Save's delete runs, then its insert fails.
    RefuseInserts(QStringLiteral("DETDEP"), QStringLiteral("Набор не принят"));
    List->SetObj(Obj(QStringLiteral("DEAL")));
    List->SetDetBookId(DealSet);
    List->SetChecked(2, false);
    EXPECT_TRUE(ErrorOf([&] { List->SaveDetDeps(); }).contains(QStringLiteral("Набор не принят")));
    EXPECT_EQ(Stored(DealSet), before);
    // Three committed rows remain, so the delete was undone together with the failed insert.
    EXPECT_EQ(Committed(DealSet), 3);
    // The marks stay as the user left them.
    EXPECT_EQ(Marks(), (QList<bool>{true, true, false}));
}

}  // namespace
