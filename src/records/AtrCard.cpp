/*
 * Sets default sizes for a new card record and, after a new card is posted, calls
 * StepAsideMadeDefault when needed and writes the root node of the card's control tree.
 */
#include "AtrCard.h"

#include "AtrObj.h"
#include "app/func.h"
#include "cards/Ctrl.h"

#include <QRandomGenerator>

void TAtrCard::SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId)
{
    // The base defaults run first so the card's own sizes override them. bounded(11) yields 0 to
    // 10, so the width is 240 to 320 in steps of 8.
    TAtr::SetDefaultValues(AObjLink, AParentId);
    // New cards differ a little in width so that they do not open exactly over each other.
    InitValueByName(QStringLiteral("CARD_WIDTH"), 240 + 8 * static_cast<int>(QRandomGenerator::global()->bounded(11)),
                    true);
    InitValueByName(QStringLiteral("CARD_HEIGHTATR"), 200, true);
    InitValueByName(QStringLiteral("CARD_HEIGHTDET"), 200, true);
}

void TAtrCard::Post()
{
    // New is captured before TAtr::Post, so the checks below depend on the state at entry.
    const bool inserting = New;
    TAtr::Post();
    if (!inserting) return;
    // StepAsideMadeDefault is called only for a card flagged CARD_DEFAULT whose name differs from
    // kMadeDefinitionName.
    if (GetByFldName(QStringLiteral("CARD_DEFAULT"))->AsBoolean() &&
        GetByFldName(QStringLiteral("CARD_NAME"))->AsString() != QLatin1String(kMadeDefinitionName))
        StepAsideMadeDefault("CARD", GetByFldName(QStringLiteral("OBJ_ID"))->Value(), RecId());
    TAtr root;
    root.Obj = ObjList->GetObjByTable(QStringLiteral("CTRLTREE"));
    root.SetDefaultValues(nullptr, Variant::Null());
    root.GetByFldName(QStringLiteral("CARD_ID"))->SetValue(RecId());
    root.GetByFldName(QStringLiteral("CTRLTRTP_ID"))->SetValue(CtrlTypeToCode(ctRoot));
    // LFT 1 and RGT 2 make the root the only node of the card's tree in nested-set numbering.
    root.GetByFldName(QStringLiteral("CTRLTREE_LFT"))->SetValue(1);
    root.GetByFldName(QStringLiteral("CTRLTREE_RGT"))->SetValue(2);
    root.Post();
}
