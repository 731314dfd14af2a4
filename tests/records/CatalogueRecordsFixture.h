// The shipped catalogue loaded in memory, with the configurator's record
// kinds posted and committed as a card does it.
#pragma once

#include "ErrorOf.h"
#include "SchemaState.h"
#include "SqlTrace.h"
#include "TestSession.h"
#include "records/AtrDep.h"
#include "records/AtrFld.h"
#include "records/AtrObj.h"

#include <gtest/gtest.h>

#include <memory>

class CatalogueRecordsTest : public ::testing::Test {
protected:
    TTestSession S{TDbSetupOptions{}};

    void SetUp() override { LoadObjList(); }
    void TearDown() override { DevMode = false; }

    template <class A>
    static std::unique_ptr<A> NewRec(const char* ATable)
    {
        auto a = std::make_unique<A>();
        a->Obj = ObjList->GetObjByTable(QString::fromLatin1(ATable));
        a->SetDefaultValues(nullptr, Variant::Null());
        return a;
    }
    static void Set(TAtr& A, const char* AFld, const Variant& AValue)
    {
        A.GetByFldName(QString::fromLatin1(AFld))->SetValue(AValue);
    }
    static Variant Get(TAtr& A, const char* AFld) { return A.GetByFldName(QString::fromLatin1(AFld))->Value(); }

    // Posts and commits as the card does; a failure is rolled back and what
    // the post made in memory is taken back.
    static void Save(TAtr& A)
    {
        try {
            A.Post();
            A.Commit();
        } catch (...) {
            RollbackRetaining();
            A.UndoChanges();
            throw;
        }
    }

    static std::unique_ptr<TAtrObj> ObjRec(const QString& ATable, const QString& ACapt, bool ARef = false)
    {
        auto a = NewRec<TAtrObj>("OBJ");
        if (!ATable.isEmpty()) Set(*a, "OBJ_TABLE", ATable);
        Set(*a, "OBJ_CAPT", ACapt);
        Set(*a, "OBJ_CAPT2", ACapt);
        Set(*a, "OBJ_REF", ARef);
        return a;
    }
    int AddObj(const QString& ATable, const QString& ACapt, bool ARef = false)
    {
        auto a = ObjRec(ATable, ACapt, ARef);
        Save(*a);
        return a->RecId().ToInt();
    }

    // A field record filled as the card fills it: type first, then what the
    // type opens, the name last (developer mode proposes names on the way).
    static std::unique_ptr<TAtrFld> FldRec(int AObjId, const QString& AField, TFldType AType, int ASize = 0,
                                           int ARefObjId = 0)
    {
        auto a = NewRec<TAtrFld>("FLD");
        Set(*a, "OBJ_ID", AObjId);
        Set(*a, "FLDTYPE_ID", FldTypeToCode(AType));
        if (ARefObjId) Set(*a, "OBJ_ID_V", ARefObjId);
        if (AType == ftString) Set(*a, "FLD_SIZE", ASize);
        Set(*a, "FLD_CAPT", AField);
        if (!AField.isEmpty()) Set(*a, "FLD_FIELD", AField);
        return a;
    }
    int AddFld(int AObjId, const QString& AField, TFldType AType, int ASize = 0, int ARefObjId = 0)
    {
        auto a = FldRec(AObjId, AField, AType, ASize, ARefObjId);
        Save(*a);
        return a->RecId().ToInt();
    }

    // A summing field of AObjId adding up ASummedFldId over the link ADepId.
    static void FillSum(TAtr& A, int AObjId, int ADepId, int ASummedFldId, const QString& AField)
    {
        Set(A, "OBJ_ID", AObjId);
        Set(A, "FLDTYPE_ID", FldTypeToCode(ftNum182));
        Set(A, "DEP_ID_AGR", ADepId);
        Set(A, "FLD_ID_AGR", ASummedFldId);
        Set(A, "FLD_FIELD", AField);
    }
    static std::unique_ptr<TAtrFld> SumRec(int AObjId, int ADepId, int ASummedFldId, const QString& AField)
    {
        auto a = NewRec<TAtrFld>("FLD");
        FillSum(*a, AObjId, ADepId, ASummedFldId, AField);
        return a;
    }

    // A link made on the link card: the child object receives the column AField.
    static std::unique_ptr<TAtrDep> DepRec(int AParentObjId, int AChildObjId, const QString& AField)
    {
        auto a = NewRec<TAtrDep>("DEP");
        Set(*a, "FLD_ID_PAR", Obj(AParentObjId)->FldList->GetPKFld()->Id);
        Set(*a, "OBJ_ID_V", AChildObjId);
        Set(*a, "FLD_FIELD_V", AField);
        Set(*a, "FLD_CAPT_V", AField);
        Set(*a, "FKRULE_ID", FKRuleToCode(fkCascade));
        Set(*a, "DEP_DET", true);
        return a;
    }

    static TObj* Obj(int AObjId) { return ObjList->GetObjById(AObjId); }
    static TFld* Fld(int AFldId) { return ObjList->GetFldById(AFldId); }
    Variant Value(const QString& ASql) { return S.Value(ASql); }
};
