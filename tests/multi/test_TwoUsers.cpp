// Two users on one database, each in its own process: this test program is
// the first user, velmora-peer the second. Every test runs on the embedded
// engine shared between processes and on the private Firebird server.

#include "MultiFixture.h"

#include "GuiTest.h"
#include "QtPrint.h"
#include "app/func.h"
#include "cards/WinCard.h"
#include "records/Atr.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <iostream>
#include <memory>

namespace {

const QString kChanged = QStringLiteral("изменена другим пользователем");

class TwoUsers : public TPeerTest {
protected:
    void SetUp() override
    {
        TPeerTest::SetUp();
        if (IsSkipped()) return;
        Deal = Value(QStringLiteral("select min(DEAL_ID) from DEAL")).ToInt();
        Line = Value(QStringLiteral("select min(DEALPROD_ID) from DEALPROD where DEAL_ID = %1").arg(Deal)).ToInt();
    }

    std::unique_ptr<TAtr> Open(const QString& ATable, int AId)
    {
        auto atr = std::make_unique<TAtr>();
        atr->Obj = ObjList->GetObjByTable(ATable);
        for (TFld* fld : *atr->Obj->FldList)
            if (!fld->Virt) atr->GetByFld(fld);
        atr->SetRecId(Variant(AId));
        return atr;
    }
    // Post and commit as a card's OK does: on failure roll back and answer the message.
    static QString Save(TAtr& AAtr)
    {
        try {
            AAtr.Post();
            AAtr.Commit();
            return {};
        } catch (const Exception& E) {
            RollbackRetaining();
            return E.Message();
        }
    }
    QString Note() { return Value(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = %1").arg(Deal)).AsText(); }
    QString Id(int AId) const { return QString::number(AId); }

    int Deal = 0;
    int Line = 0;
};

TEST_P(TwoUsers, TheLaterSaveOfTheSameFieldIsRefusedWithoutAQuestionAndOtherFieldsMerge)
{
    // Both open the deal; the other user saves first.
    auto mine = Open(QStringLiteral("DEAL"), Deal);
    ASSERT_EQ(Peer->Ask({"open", "DEAL", Id(Deal)}), "ok");
    ASSERT_EQ(Peer->Ask({"set", "DEAL_NOTE", "от второго"}), "ok");
    ASSERT_EQ(Peer->Ask({"save"}), "ok\t" + Id(Deal));

    // The same field, changed differently, and no one to ask (a record
    // without a card): refused, nothing overwritten, the input kept.
    mine->GetByFldName(QStringLiteral("DEAL_NOTE"))->SetValue(Variant(QStringLiteral("от первого")));
    const QString message = Save(*mine);
    EXPECT_TRUE(message.contains(kChanged)) << message.toStdString();
    EXPECT_EQ(Note(), QStringLiteral("от второго"));  // not overwritten
    EXPECT_EQ(mine->GetByFldName(QStringLiteral("DEAL_NOTE"))->AsString(), QStringLiteral("от первого"));

    // Read again, the record saves; the other user's copy is now the old
    // one, and its change of another field merges with this one.
    auto again = Open(QStringLiteral("DEAL"), Deal);
    again->GetByFldName(QStringLiteral("DEAL_NOTE"))->SetValue(Variant(QStringLiteral("от первого")));
    EXPECT_EQ(Save(*again), QString());
    EXPECT_EQ(Note(), QStringLiteral("от первого"));
    ASSERT_EQ(Peer->Ask({"set", "DEAL_NUM", "СД-другой"}), "ok");
    const QString reply = Peer->Ask({"save"});
    EXPECT_EQ(reply, "ok\t" + Id(Deal));
    EXPECT_EQ(Note(), QStringLiteral("от первого"));
    EXPECT_EQ(Value(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = %1").arg(Deal)).AsText(),
              QStringLiteral("СД-другой"));
    EXPECT_EQ(Peer->Ask({"get", "DEAL_NOTE"}), QStringLiteral("ok\tот первого"));  // taken into the other copy

    // A record this user saved twice in a row is not taken for someone else's change.
    again->GetByFldName(QStringLiteral("DEAL_NOTE"))->SetValue(Variant(QStringLiteral("ещё раз")));
    EXPECT_EQ(Save(*again), QString());
    EXPECT_EQ(Note(), QStringLiteral("ещё раз"));
    EXPECT_TRUE(again->MergedFields.contains(QStringLiteral("Номер")));
}

TEST_P(TwoUsers, ARecordTheOtherUserIsChangingRightNowIsNotSaved)
{
    ASSERT_EQ(Peer->Ask({"open", "DEALPROD", Id(Line)}), "ok");
    ASSERT_EQ(Peer->Ask({"set", "DEALPROD_CNT", "7"}), "ok");
    ASSERT_EQ(Peer->Ask({"post"}), "ok");  // written, not yet committed

    auto mine = Open(QStringLiteral("DEALPROD"), Line);
    mine->GetByFldName(QStringLiteral("DEALPROD_DISC"))->SetValue(Variant(1.5));
    const QString message = Save(*mine);
    EXPECT_TRUE(message.contains(QStringLiteral("сейчас изменяет другой пользователь"))) << message.toStdString();

    ASSERT_EQ(Peer->Ask({"commit"}), "ok");
    EXPECT_EQ(Value(QStringLiteral("select DEALPROD_CNT from DEALPROD where DEALPROD_ID = %1").arg(Line)).ToDouble(), 7);
    const TTotals totals = CheckTotals();
    EXPECT_TRUE(totals.Errors.isEmpty()) << totals.Errors.join(u'\n').toStdString();
}

TEST_P(TwoUsers, LinesAndPaymentsAddedToOneDealAtOnceKeepItsTotals)
{
    const QString product = Value(QStringLiteral("select min(PRODUCT_ID) from PRODUCT")).AsText();
    // This user's new line is written but not committed when the other adds one.
    auto mine = std::make_unique<TAtr>();
    mine->Obj = ObjList->GetObjByTable(QStringLiteral("DEALPROD"));
    TObjLink* link = nullptr;
    for (int i = 0; i < mine->Obj->ParentList->Count(); ++i)
        if (mine->Obj->ParentList->Items(i)->ChildFld->Field == QLatin1String("DEAL_ID"))
            link = mine->Obj->ParentList->Items(i);
    ASSERT_NE(link, nullptr);
    for (TFld* fld : *mine->Obj->FldList)
        if (!fld->Virt) mine->GetByFld(fld);
    mine->SetDefaultValues(link, Variant(Deal));
    mine->GetByFldName(QStringLiteral("PRODUCT_ID"))->SetValue(Variant(product.toInt()));
    mine->GetByFldName(QStringLiteral("DEALPROD_CNT"))->SetValue(Variant(3));
    mine->Post();

    ASSERT_EQ(Peer->Ask({"new", "DEALPROD", "DEAL_ID", Id(Deal)}), "ok");
    ASSERT_EQ(Peer->Ask({"set", "PRODUCT_ID", product}), "ok");
    ASSERT_EQ(Peer->Ask({"set", "DEALPROD_CNT", "2"}), "ok");
    const QString refused = Peer->Ask({"save"});
    EXPECT_TRUE(refused.startsWith(QLatin1String("error\t"))) << refused.toStdString();  // reported to its user

    mine->Commit();
    EXPECT_TRUE(Peer->Ask({"save"}).startsWith(QLatin1String("ok\t")));  // the same input, saved on retry

    // A payment of the other user and a line of this one, then the totals.
    ASSERT_EQ(Peer->Ask({"new", "DEALPAYM", "DEAL_ID", Id(Deal)}), "ok");
    ASSERT_EQ(Peer->Ask({"set", "DEALPAYM_DOC", "п/п 1"}), "ok");
    ASSERT_TRUE(Peer->Ask({"save"}).startsWith(QLatin1String("ok\t")));
    ASSERT_EQ(Peer->Ask({"new", "PRODPAYM", "DEALPROD_ID", Id(Line)}), "ok");
    const int paym = Value(QStringLiteral("select max(DEALPAYM_ID) from DEALPAYM")).ToInt();
    ASSERT_EQ(Peer->Ask({"set", "DEALPAYM_ID", Id(paym)}), "ok");
    ASSERT_EQ(Peer->Ask({"set", "PRODPAYM_SUM", "900000000000000,01"}), "ok");
    ASSERT_TRUE(Peer->Ask({"save"}).startsWith(QLatin1String("ok\t")));

    EXPECT_EQ(Value(QStringLiteral("select count(*) from DEALPROD where DEAL_ID = %1").arg(Deal)).ToInt(),
              Value(QStringLiteral("select count(*) from DEALPROD where DEAL_ID = %1 and DEALPROD_ID <> %2")
                        .arg(Deal)
                        .arg(mine->RecId().ToInt()))
                      .ToInt() +
                  1);
    // The amount typed by the other user is stored to the cent and summed.
    EXPECT_EQ(Value(QStringLiteral("select DEALPAYM_SUM from DEALPAYM where DEALPAYM_ID = %1").arg(paym))
                  .ToCurrency()
                  .ToString(),
              QStringLiteral("900000000000000,01"));
    const TTotals totals = CheckTotals();
    EXPECT_TRUE(totals.Errors.isEmpty()) << totals.Errors.join(u'\n').toStdString();
    std::cout << "two users (" << (GetParam() == TEngineMode::Embedded ? "embedded" : "server")
              << "): 5 saves, 1 conflict reported and saved on retry; totals checked: " << totals.Deals << " deals, "
              << totals.Lines << " lines, " << totals.Payments << " payments" << std::endl;
}

TEST_P(TwoUsers, ACardWhoseSaveQuestionIsCancelledKeepsItsInputAndWritesNothing)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "changed");
        QLineEdit* note = nullptr;
        auto card = DealCardWithNote(Deal, QStringLiteral("набрано в карточке"), &note);
        if (deleted) {
            ASSERT_EQ(Peer->Ask({"delete", "DEAL", Id(Deal)}), "ok");
        } else {
            ASSERT_EQ(Peer->Ask({"open", "DEAL", Id(Deal)}), "ok");
            ASSERT_EQ(Peer->Ask({"set", "DEAL_NOTE", "другой"}), "ok");
            ASSERT_EQ(Peer->Ask({"save"}), "ok\t" + Id(Deal));
        }
        // The question the save asks is answered with going back to the card.
        QString asked;
        TModalScript script({[&](QWidget* AModal) {
            asked = AModal->windowTitle();
            for (auto* b : AModal->findChildren<QAbstractButton*>())
                if (b->text() == QStringLiteral("Отмена") || b->text() == QStringLiteral("Вернуться к карточке")) {
                    PostClick(b);
                    return true;
                }
            return false;
        }});
        const QString message = OkMessage(*card);
        EXPECT_TRUE(script.Wait());
        if (!deleted) {
            EXPECT_TRUE(message.contains(QStringLiteral("Сохранение отменено"))) << message.toStdString();
        }
        EXPECT_NE(card->GetForm()->result(), QDialog::Accepted);
        EXPECT_EQ(note->text(), QStringLiteral("набрано в карточке"));
        if (deleted) {
            EXPECT_TRUE(Value(QStringLiteral("select DEAL_ID from DEAL where DEAL_ID = %1").arg(Deal)).IsNull());
        } else {
            EXPECT_EQ(Note(), QStringLiteral("другой"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoUsers, ::testing::Values(TEngineMode::Embedded, TEngineMode::Server),
                         EngineModeName);

}  // namespace
