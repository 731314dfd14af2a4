// The configurator's field card: which editors the chosen type and summed
// link leave writable, the summed-link and summed-field pickers limited by
// their stored filters, and the formula editor handing its formula to the
// field record.
#include "ConfigFixture.h"

#include "config/WinAtrFld.h"
#include "tables/SelVal.h"

#include <QPushButton>
#include <QTableView>

namespace {

class FieldCard : public ConfigTest {
public:
    TAtrItem* Item(TWinCard& ACard, const char* AField)
    {
        // The card's record item for a column, as opposed to the editor that Put types into.
        return ACard.WinAtr->Atr->GetByFldName(QString::fromLatin1(AField));
    }
    // The field card's editor area, cast to the field area type; null if the card uses another
    // area.
    static TWinAtrFld* Area(TWinCard& ACard) { return dynamic_cast<TWinAtrFld*>(ACard.WinAtr.get()); }

    // Rows the picker of AControl offers (the picker is cancelled).
    static int PickerRows(TWinCtrl* AControl)
    {
        // Stays -1 when no picker with a table ever showed.
        int rows = -1;
        // The step takes only a modal that holds a table view; answering false leaves the script
        // waiting for the next modal.
        TModalScript script({[&](QWidget* AModal) {
            auto* grid = AModal->findChild<QTableView*>();
            if (!grid) return false;
            // Events are processed so the picker's model is filled before its rows are counted.
            ProcessEvents();
            rows = grid->model()->rowCount();
            qobject_cast<QDialog*>(AModal)->reject();
            return true;
        }});
        // The right button opens the picker modally; the script's step runs while it is open.
        AControl->RightButtonClick(nullptr);
        EXPECT_TRUE(script.Wait());
        return rows;
    }
};

}  // namespace

TEST_F(FieldCard, TheChosenTypeDecidesWhichEditorsAreWritable)
{
    Focus(Conf->ObjGrid(), Obj("DEAL")->Id);
    auto card = NewCard(Conf->FldGrid());
    TWinAtrFld* a = Area(*card);
    ASSERT_TRUE(a && a->WinCtrlObj && a->WinCtrlFKRule && a->WinCtrlAgrLink && a->WinCtrlFldSize && a->WinCtrlFormula &&
                a->WinCtrlAgrField && a->WinCtrlFldType);
    struct TCase {
        TFldType Type;
        // For each type, whether the object, FK rule, summed-link, size and formula editors take
        // input.
        bool Obj, Rule, AgrLink, Size, Formula;  // writable
    } cases[] = {
        {ftString, false, false, false, true, true},  {ftFK, true, true, false, false, true},
        {ftInt, false, false, true, false, true},     {ftNum182, false, false, true, false, true},
        {ftNum184, false, false, true, false, true},  {ftBoolean, false, false, false, false, true},
        {ftDate, false, false, false, false, true},   {ftFormula, false, false, false, false, false},
        {ftPK, false, false, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        // The editors' read-only states follow each typed type code at once, with no commit in
        // between.
        Put(*card, "FLDTYPE_ID", FldTypeToCode(c.Type));
        EXPECT_EQ(!a->WinCtrlObj->ReadOnly(), c.Obj);
        EXPECT_EQ(!a->WinCtrlFKRule->ReadOnly(), c.Rule);
        EXPECT_EQ(!a->WinCtrlAgrLink->ReadOnly(), c.AgrLink);
        EXPECT_EQ(!a->WinCtrlFldSize->ReadOnly(), c.Size);
        EXPECT_EQ(!a->WinCtrlFormula->ReadOnly(), c.Formula);
        // The summed-field editor keeps the chosen type's code, which limits its picker to fields
        // of that type.
        EXPECT_EQ(a->WinCtrlAgrField->FldTypeId.ToInt(), FldTypeToCode(c.Type));
    }
}

TEST_F(FieldCard, ASummedLinkOpensTheSummedFieldAndClosesTheFormula)
{
    TObj* deal = Obj("DEAL");
    TObj* dealProd = Obj("DEALPROD");
    Focus(Conf->ObjGrid(), deal->Id);
    auto card = NewCard(Conf->FldGrid());
    TWinAtrFld* a = Area(*card);
    // Num182 is a type whose summed-link editor is writable, so the pickers below can open.
    Put(*card, "FLDTYPE_ID", FldTypeToCode(ftNum182));

    // The summed-link picker offers the object's child links only.
    EXPECT_EQ(PickerRows(a->WinCtrlAgrLink), deal->ChildList->Count());
    // With no summed link chosen, the summed-field picker has no object and raises an error
    // instead of opening.
    EXPECT_EQ(ErrorOf([&] { a->WinCtrlAgrField->RightButtonClick(nullptr); }), QStringLiteral("Variant is empty"))
        << "no summed link chosen yet";

    TObjLink* prod = deal->ChildList->GetByName(QStringLiteral("DealProd"));
    Put(*card, "DEP_ID_AGR", prod->Id);
    EXPECT_EQ(a->WinCtrlAgrLink->Edit()->text(), QStringLiteral("Продукт сделки>Сделка"));
    EXPECT_FALSE(a->WinCtrlAgrField->ReadOnly());
    EXPECT_TRUE(a->WinCtrlFormula->ReadOnly());
    // The summed-field editor now looks at the link's child object, DEALPROD.
    EXPECT_EQ(a->WinCtrlAgrField->ObjId.ToInt(), dealProd->Id);

    // The summed-field picker: the child object's fields of the same type.
    int same = 0;
    // Counts DEALPROD's fields of the same type; each true comparison adds 1.
    for (TFld* f : *dealProd->FldList) same += f->FldType == ftNum182;
    EXPECT_EQ(PickerRows(a->WinCtrlAgrField), same);

    // Taking the link away closes the summed field; the formula stays closed.
    Put(*card, "DEP_ID_AGR", Variant::Null());
    EXPECT_TRUE(a->WinCtrlAgrField->ReadOnly());
    EXPECT_TRUE(a->WinCtrlFormula->ReadOnly());
}

TEST_F(FieldCard, TheFormulaEditorIsOpenOnlyForFieldsThatMayHaveAFormula)
{
    Focus(Conf->ObjGrid(), Obj("DEAL")->Id);
    struct TCase {
        const char* Field;
        bool Writable;
    } cases[] = {{"DEAL_NOTE", true}, {"CLIENT_ID", true}, {"DEAL_SUM", false}, {"DEAL_ID", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Field);
        Focus(Conf->FldGrid(), Fld("DEAL", c.Field)->Id);
        auto card = EditCard(Conf->FldGrid());
        EXPECT_EQ(!Area(*card)->WinCtrlFormula->ReadOnly(), c.Writable);
        // The formula editor picks its fields from the card's object whatever the field.
        EXPECT_EQ(Area(*card)->WinCtrlFormula->SelectObj, Obj("DEAL"));
    }
}

TEST_F(FieldCard, AnEditedFormulaReachesTheFieldOnlyAfterOk)
{
    // "К отгрузке" = "Количество": the editor replaces it by "Количество" * 2.
    TObj* dealProd = Obj("DEALPROD");
    TFld* ship = Fld("DEALPROD", "DEALPROD_SHIP");
    Focus(Conf->ObjGrid(), dealProd->Id);
    Focus(Conf->FldGrid(), ship->Id);
    auto card = EditCard(Conf->FldGrid());
    TWinCtrlFormula* ctrl = Area(*card)->WinCtrlFormula;
    // The formula editor is bound to the field being edited.
    EXPECT_EQ(ctrl->Fld, ship);

    // Posts a click to every button of the form with this caption.
    auto press = [](QWidget* AForm, const QString& ACaption) {
        for (QPushButton* b : AForm->findChildren<QPushButton*>())
            if (b->text() == ACaption) PostClick(b);
    };
    // Cancel leaves the item's formula alone.
    TModalScript cancel({[&](QWidget* AModal) {
        // Only the formula editor's own form is handled; any other modal is left to a later step.
        if (!ctrl->Editor() || AModal != ctrl->Editor()->GetForm()) return false;
        ctrl->Editor()->Tree()->setCurrentItem(ctrl->Editor()->Tree()->topLevelItem(0));
        // The first top-level node is deleted in the editor, then Cancel must throw that change
        // away.
        ctrl->Editor()->DeleteNode();
        press(AModal, QStringLiteral("Отмена"));
        return true;
    }});
    ctrl->RightButtonClick(nullptr);
    ASSERT_TRUE(cancel.Wait());
    EXPECT_EQ(Item(*card, "FLD_FRML_V")->Formula->Text(), QStringLiteral("Количество"));
    EXPECT_FALSE(Item(*card, "FLD_FRML_V")->Modified);

    TModalScript ok({[&](QWidget* AModal) {
        if (!ctrl->Editor() || AModal != ctrl->Editor()->GetForm()) return false;
        TWinFormula* e = ctrl->Editor();
        // Replace the root by Mul(Количество, 2), built as the menu builds it.
        e->CurrentFormula->Clear();
        auto mul = std::make_unique<TFormulaItem>();
        mul->Func = ffMul;
        auto cnt = std::make_unique<TFormulaItem>();
        cnt->Fld = Fld("DEALPROD", "DEALPROD_CNT");
        mul->Add(std::move(cnt));
        auto two = std::make_unique<TFormulaItem>();
        two->Value = Variant(2);
        mul->Add(std::move(two));
        e->CurrentFormula->FormulaItemRoot = std::move(mul);
        // ShowFormula redraws the tree from the new root before OK is pressed.
        e->ShowFormula();
        press(AModal, QStringLiteral("ОК"));
        return true;
    }});
    ctrl->RightButtonClick(nullptr);
    ASSERT_TRUE(ok.Wait());
    // OK marks the card's item modified and the editor shows the new text, but the field in the
    // catalogue still has the old formula.
    EXPECT_TRUE(Item(*card, "FLD_FRML_V")->Modified);
    EXPECT_EQ(ctrl->Edit()->text(), QStringLiteral("Количество * 2"));
    EXPECT_EQ(ship->Formula->Text(), QStringLiteral("Количество")) << "nothing reaches the field before the card is saved";

    // The card's OK commits the record; its OnAfterCommit hands it to the list's DoPost.
    Ok(Conf->FldGrid(), *card);
    EXPECT_EQ(ship->Formula->Text(), QStringLiteral("Количество * 2"));
    // Three FRMLTREE rows, one per formula item: the multiplication, the DEALPROD_CNT field and
    // the constant 2.
    EXPECT_EQ(CommittedValue(QStringLiteral("select count(*) from FRMLTREE where FLD_ID = %1").arg(ship->Id)), 3);
}
