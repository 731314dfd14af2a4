// One field value: rounding by field type, change flags and the two events.
#include "RecordsFixture.h"

namespace {

// Fixture with one table ITM whose fields cover each storage case: fixed-point N2, N3 and N4,
// integer I, string S and a virtual integer V. Each test gets a fresh item set Atr over that
// table.
class ItemTest : public RecordsTest {
protected:
    // Id returned by AddTable for ITM. It serves as the object id both when adding the fields and
    // when building Atr.
    int Obj1;
    std::unique_ptr<TAtr> Atr;

    void SetUp() override
    {
        Obj1 = AddTable(QStringLiteral("ITM"), QStringLiteral("Элементы"), {});
        for (auto [field, type] : {std::pair{"N2", "num182"}, std::pair{"N3", "num183"}, std::pair{"N4", "num184"},
                                   std::pair{"I", "int"}, std::pair{"S", "string"}, std::pair{"V", "int"}}) {
            int id = C.AddFld(Obj1, QString::fromLatin1(field), QString::fromLatin1(type), QString::fromLatin1(field), 10);
            // Only V is made virtual, through FLD_VIRT = 1. StoredFlagsFollowTheField relies on
            // this to show that its item is never inserted, selected or updated.
            if (QString::fromLatin1(field) == QStringLiteral("V")) SetFld(id, QStringLiteral("FLD_VIRT = 1"));
        }
        // The object list is loaded only after all six fields exist, so NewAtr builds one item for
        // each of them.
        LoadObjList();
        Atr = NewAtr(Obj1);
    }

    // Callers pass one of the six field names added in SetUp.
    TAtrItem* Item(const char* AName) { return Atr->GetByFldName(QString::fromLatin1(AName)); }
};

TEST_F(ItemTest, FixedPointFieldsStoreRoundedDoubles)
{
    struct Case {
        const char* Fld;
        Variant Value;
        Variant Stored;
    };
    const Case cases[] = {
        {"N2", Variant(1.23456), Variant(1.23)},
        {"N2", Variant(-1.23656), Variant(-1.24)},
        {"N2", Variant(Currency::FromDouble(2.125)), Variant(2.13)},  // half away from zero
        {"N2", Variant(-2.125), Variant(-2.13)},
        {"N3", Variant(1.23456), Variant(1.235)},
        {"N4", Variant(1.23456), Variant(1.2346)},
        {"N4", Variant(7), Variant(7.0)},
        {"N2", Variant::Null(), Variant::Null()},
        {"I", Variant(7), Variant(7)},
        {"S", Variant("1.23456"), Variant("1.23456")},
        // An amount a double cannot hold to the cent stays exact.
        {"N2", Variant(Currency::FromRaw(9000000000000000100LL)), Variant(Currency::FromRaw(9000000000000000100LL))},
        {"N2", Variant(Currency::FromRaw(9000000000000000051LL)), Variant(Currency::FromRaw(9000000000000000100LL))},
    };
    for (const Case& c : cases) {
        // All cases for a field share one item, so each failure is labelled with the field and the
        // input text.
        SCOPED_TRACE(std::string(c.Fld) + " " + c.Value.AsText().toStdString());
        TAtrItem* item = Item(c.Fld);
        item->SetValue(c.Value);
        // Type is checked on its own, so a value with the right number but the wrong kind still
        // fails.
        EXPECT_EQ(item->Value().Type(), c.Stored.Type());
        EXPECT_EQ(item->Value(), c.Stored);
    }
}

TEST_F(ItemTest, OrdinaryAssignmentIsAChangeEvenWithTheSameValue)
{
    TAtrItem* item = Item("I");
    int changes = 0, shown = 0;
    item->OnChange = [&](TAtrItem* A) {
        EXPECT_EQ(A, item);
        ++changes;
    };
    item->OnChangeForWinCtrl = [&](TAtrItem*) { ++shown; };

    // With true, InitValue sets ForInsert and calls OnChangeForWinCtrl, but it neither calls
    // OnChange nor sets Modified.
    item->InitValue(5, true);
    EXPECT_FALSE(item->Modified);
    EXPECT_TRUE(item->ForInsert);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(shown, 1);  // an initialisation is still shown
    EXPECT_EQ(item->ChangeType, ctNone);

    // Assigning the value the item already holds still counts as a change and still calls both
    // callbacks.
    item->SetValue(5);
    EXPECT_TRUE(item->Modified);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shown, 2);

    // With false, InitValue clears ForInsert but leaves Modified as it was. It calls
    // OnChangeForWinCtrl once more, so shown is now 3.
    item->InitValue(6, false);
    EXPECT_TRUE(item->Modified);  // an initialisation does not clear it either
    EXPECT_FALSE(item->ForInsert);

    // A value typed into the item's own editor is not echoed back to it.
    item->ChangeType = ctWinCtrl;
    // Under ctWinCtrl this SetValue still calls OnChange and sets ForInsert again, but shown stays
    // at 3.
    item->SetValue(8);
    // ChangeType is put back to ctNone so later assignments reach the editor callback again.
    item->ChangeType = ctNone;
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(item->ForInsert);
}

TEST_F(ItemTest, StoredFlagsFollowTheField)
{
    // V is virtual: SetValue marks it Modified, yet ForInsert, ForSelect and ForUpdate all stay
    // false.
    TAtrItem* virt = Item("V");
    virt->SetValue(1);
    EXPECT_TRUE(virt->Modified);
    EXPECT_FALSE(virt->ForInsert);
    EXPECT_FALSE(virt->ForSelect());
    EXPECT_FALSE(virt->ForUpdate());
    // A stored field is selected from the start but is only updated once it has been assigned.
    TAtrItem* plain = Item("I");
    EXPECT_TRUE(plain->ForSelect());
    EXPECT_FALSE(plain->ForUpdate());
    plain->SetValue(1);
    EXPECT_TRUE(plain->ForUpdate());
}

TEST_F(ItemTest, FailedConversionChangesNothing)
{
    TAtrItem* item = Item("N2");
    // InitValue seeds 1.5 without setting Modified, and the callback is attached afterwards. This
    // lets the failed assignment be shown to leave the value, the flag and the callback count
    // untouched.
    item->InitValue(1.5, false);
    int shown = 0;
    item->OnChangeForWinCtrl = [&](TAtrItem*) { ++shown; };
    // The text "<no error>" marks a call that threw nothing, so NE means converting "abc" for a
    // fixed-point field raised an error.
    EXPECT_NE(ErrorOf([&] { item->SetValue(QStringLiteral("abc")); }), QStringLiteral("<no error>"));
    EXPECT_EQ(item->Value(), Variant(1.5));
    EXPECT_FALSE(item->Modified);
    EXPECT_EQ(shown, 0);
    // A failing InitValue also leaves ChangeType at ctNone.
    EXPECT_NE(ErrorOf([&] { item->InitValue(QStringLiteral("abc"), true); }), QStringLiteral("<no error>"));
    EXPECT_EQ(item->ChangeType, ctNone);
}

TEST_F(ItemTest, TextAndIntegerViews)
{
    TAtrItem* item = Item("I");
    // An item never assigned reads as an empty string and as 0.
    EXPECT_EQ(item->AsString(), QString());
    EXPECT_EQ(item->AsInteger(), 0);
    item->SetValue(42);
    EXPECT_EQ(item->AsString(), QStringLiteral("42"));
    EXPECT_EQ(item->AsInteger(), 42);
    Item("S")->SetValue(QStringLiteral("x"));
    // A non-numeric string raises an error from AsInteger instead of yielding a number.
    EXPECT_NE(ErrorOf([&] { Item("S")->AsInteger(); }), QStringLiteral("<no error>"));
}

}  // namespace
