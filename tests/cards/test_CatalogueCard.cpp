// A configurator card on a catalogue record kind: a save that fails is rolled
// back in the database and in the catalogue in memory, and the next OK saves once.
#include "GuiTest.h"
#include "SchemaState.h"
#include "TestSession.h"
#include "cards/WinAtr.h"
#include "cards/WinCard.h"
#include "records/AtrObj.h"

#include <gtest/gtest.h>

namespace {

// An object record whose first save fails after it has posted, as a failed
// commit would.
class TAtrObjFailingOnce : public TAtrObj {
public:
    void Post() override
    {
        TAtrObj::Post();
        if (FFailed) return;
        FFailed = true;
        throw Exception(QStringLiteral("сбой после записи"));
    }

private:
    bool FFailed = false;
};

class TObjWinAtr : public TWinAtr {
public:
    using TWinAtr::TWinAtr;
    void CreateAtr() override { Atr = std::make_unique<TAtrObjFailingOnce>(); }
};

class TObjWinCard : public TWinCard {
public:
    using TWinCard::TWinCard;
    void CreateWinAtr() override
    {
        WinAtr = std::make_unique<TObjWinAtr>(Form, AtrPanel);
        WinAtr->Init(Card.get());
    }
};

int ObjectsOfTable(const QString& ATable)
{
    int n = 0;
    for (TObj* o : *ObjList) n += o->Table == ATable;
    return n;
}

}  // namespace

TEST(CatalogueCard, FailedSaveOfANewObjectIsTakenBackAndTheNextOkMakesItOnce)
{
    TTestSession S{TDbSetupOptions{}};
    LoadObjList();
    TObjWinCard card(nullptr, nullptr, nullptr);
    card.InitByUser(ObjList->GetObjByTable(QStringLiteral("OBJ")), 0);
    card.WinAtr->InitDefaultValues(nullptr, Variant::Null());
    card.WinAtr->GetWinCtrlByFldName(QStringLiteral("OBJ_TABLE"))->Edit()->setText(QStringLiteral("goods"));
    const QStringList db = DatabaseState();
    const QStringList memory = CatalogueState();
    EXPECT_THROW(card.OkClick(nullptr), Exception);
    EXPECT_EQ(DatabaseState(), db);
    EXPECT_EQ(CatalogueState(), memory);

    card.OkClick(nullptr);
    EXPECT_EQ(ObjectsOfTable(QStringLiteral("GOODS")), 1);
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from OBJ where OBJ_TABLE = 'GOODS'")), 1);
    EXPECT_TRUE(DatabaseState().contains(QStringLiteral("table GOODS")));
}
