// The configurator on the demo catalogue: its window in an MDI area, rows
// focused as a click focuses them, and cards opened from its lists as their
// Add and Edit open them.
#pragma once

#include "ErrorOf.h"
#include "GuiTest.h"
#include "SchemaState.h"
#include "TestSession.h"
#include "app/func.h"
#include "cards/WinCard.h"
#include "config/Conf.h"
#include "tables/WinTblModel.h"

#include <QMdiArea>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

class ConfigTest : public ::testing::Test {
public:
    TTestSession S{TDbSetupOptions{.Demo = true}};
    std::unique_ptr<QMdiArea> Area;
    std::unique_ptr<TConfig> Conf;

    void SetUp() override
    {
        DevMode = false;
        LoadObjList();
        Area = std::make_unique<QMdiArea>();
        Area->resize(1200, 800);
        Conf = std::make_unique<TConfig>(Area.get());
    }
    void TearDown() override
    {
        Conf.reset();
        Area.reset();
        DevMode = false;
    }

    static TObj* Obj(const char* ATable) { return ObjList->GetObjByTable(QString::fromLatin1(ATable)); }
    static TFld* Fld(const char* ATable, const char* AField)
    {
        return Obj(ATable)->FldList->GetFldByFldName(QString::fromLatin1(AField));
    }

    // Every row of a list fetched; the row showing record AId (-1 when none).
    static int RowOf(TWinTbl* AGrid, int AId)
    {
        AGrid->GotoEnd();
        for (int r = 0; r < AGrid->Count(); ++r)
            if (AGrid->CellText(r, 0).toInt() == AId) return r;
        return -1;
    }
    // Focuses the row of record AId as a click does.
    static void Focus(TWinTbl* AGrid, int AId)
    {
        const int row = RowOf(AGrid, AId);
        ASSERT_GE(row, 0) << "no row " << AId;
        AGrid->Grid()->selectionModel()->setCurrentIndex(
            AGrid->Model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Takes the focus off every row, as the grid reports it between two rows.
    static void Unfocus(TWinTbl* AGrid)
    {
        AGrid->Grid()->selectionModel()->clearSelection();
        AGrid->Grid()->selectionModel()->clearCurrentIndex();
    }
    static int Rows(TWinTbl* AGrid)
    {
        AGrid->GotoEnd();
        return AGrid->Count();
    }
    int Count(const QString& ASql) { return S.Value(ASql).ToInt(); }

    // The card a list's Add shows, ready for input (not shown).
    static std::unique_ptr<TWinCard> NewCard(TWinTbl* AGrid)
    {
        std::unique_ptr<TWinCard> card = AGrid->CreateCard(true);
        card->WinAtr->SetInfo(AGrid->Info);
        card->WinAtr->InitDefaultValues(AGrid->Tbl->ObjLink,
                                        AGrid->Tbl->ObjLink ? AGrid->ParentId() : Variant::Null());
        card->WinAtr->Atr->OnAfterCommit = [AGrid](TAtr* ASender) { AGrid->DoPost(ASender); };
        return card;
    }
    // The card a list's Edit shows for the focused row.
    static std::unique_ptr<TWinCard> EditCard(TWinTbl* AGrid)
    {
        std::unique_ptr<TWinCard> card = AGrid->CreateCard(false);
        card->WinAtr->SetInfo(AGrid->Info);
        card->SetRecId(AGrid->FocusedRecId());
        card->WinAtr->Atr->OnAfterCommit = [AGrid](TAtr* ASender) { AGrid->DoPost(ASender); };
        return card;
    }
    // Types a value into the editor of column AField (a reference editor takes the id).
    static void Put(TWinCard& ACard, const char* AField, const Variant& AValue)
    {
        TWinCtrl* ctrl = ACard.WinAtr->GetWinCtrlByFldName(QString::fromLatin1(AField));
        ASSERT_NE(ctrl, nullptr) << AField;
        ctrl->SetValue(AValue);
    }
    static void Set(TWinCard& ACard, const char* AField, const Variant& AValue)
    {
        ACard.WinAtr->Atr->GetByFldName(QString::fromLatin1(AField))->SetValue(AValue);
    }
    // OK of the card followed by what the list does after its card closed.
    static void Ok(TWinTbl* AGrid, TWinCard& ACard)
    {
        ACard.OkClick(nullptr);
        if (AGrid->OnAfterChange) AGrid->OnAfterChange(AGrid);
    }
};

// Catalogue items made through the configurator's own cards.
class ConfigItemsTest : public ConfigTest {
public:
    // A new object from the object list's card; answers its id.
    int NewObject(const QString& ATable, const QString& ACapt, const QString& ACapt2)
    {
        Unfocus(Conf->ObjGrid());
        auto card = NewCard(Conf->ObjGrid());
        Put(*card, "OBJ_CAPT", ACapt);
        Put(*card, "OBJ_CAPT2", ACapt2);
        Put(*card, "OBJ_TABLE", ATable);
        Ok(Conf->ObjGrid(), *card);
        return card->WinAtr->Atr->RecId().ToInt();
    }
    // A new field of the focused object from the field list's card, typed in
    // the order a user fills it; answers its id.
    int NewField(const QString& AField, const QString& ACapt, TFldType AType, int ASize = 0, TObj* ARefObj = nullptr)
    {
        auto card = NewCard(Conf->FldGrid());
        Put(*card, "FLDTYPE_ID", FldTypeToCode(AType));
        if (ASize) Put(*card, "FLD_SIZE", ASize);
        if (ARefObj) Put(*card, "OBJ_ID_V", ARefObj->Id);
        Put(*card, "FLD_CAPT", ACapt);
        Put(*card, "FLD_FIELD", AField);
        Ok(Conf->FldGrid(), *card);
        return card->WinAtr->Atr->RecId().ToInt();
    }
    // A new link from the focused (parent) object to AChild, whose new
    // column AField refers to the parent; answers the link's id.
    int NewChildLink(TObj* AChild, const QString& AField, const QString& ACapt, const QString& AName)
    {
        auto card = NewCard(Conf->ChildLinkGrid());
        Put(*card, "OBJ_ID_V", AChild->Id);
        Put(*card, "FLD_FIELD_V", AField);
        Put(*card, "FLD_CAPT_V", ACapt);
        Put(*card, "FKRULE_ID", FKRuleToCode(fkCascade));
        Put(*card, "DEP_CAPT", ACapt);
        Put(*card, "DEP_NAME", AName);
        Put(*card, "DEP_DET", true);
        Ok(Conf->ChildLinkGrid(), *card);
        return card->WinAtr->Atr->RecId().ToInt();
    }
};
