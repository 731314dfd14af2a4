// The configurator's object list: follows the focused object, refuses to
// delete a system object outside developer mode, and deletes an object with
// its table, sequence and links, in the database and in the catalogue.
#pragma once

#include "tables/WinTbl.h"
#include "cards/WinCard.h"

class TWinTblObj : public TWinTbl {
public:
    using TWinTbl::TWinTbl;

    TObj* CurrentObj = nullptr;  // the object of the focused row

    void DeleteRecord() override;
    void DoChange() override;
    bool ConfirmDelete() override;
    std::unique_ptr<TWinCard> CreateCard(bool ANew) override;
};

// Shared by the catalogue lists.

// A system item (ASys) cannot be deleted outside developer mode: raises
// AMessage before anything is asked.
void RefuseSystemDelete(bool ASys, const QString& AMessage);

// Objects the catalogue itself needs, whatever their "Системный" mark says:
// the meta objects, the objects the program requires by name (users,
// currencies and their rates) and every object a meta object refers to.
// Outside developer mode neither they nor their fields and links can be
// deleted, even when their mark was taken off.
bool CatalogueNeeds(const TObj* AObj);
// Raises AMessage for such an object outside developer mode.
void RefuseCatalogueDelete(const TObj* AObj, const QString& AMessage);

// The "Системный" mark of an object, field or link (OBJ_SYS, FLD_SYS,
// DEP_SYS) is changed only in developer mode.
bool SysMarkLocked(const TCtrl* ACtrl);

// A modal card of class TCardClass over APosition, loaded by name.
template <class TCardClass>
std::unique_ptr<TWinCard> NewCatalogueCard(QWidget* AOwner, QWidget* APosition, TObj* AObj, const QString& AName)
{
    auto card = std::make_unique<TCardClass>(AOwner, APosition, nullptr);
    card->InitByName(AObj, AName);
    return card;
}
