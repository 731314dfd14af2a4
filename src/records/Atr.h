// One record of one object while it is read, defaulted, edited, validated
// and written (TAtr, a list of TAtrItem), with the evaluation of its
// computed fields.
#pragma once

#include "AtrItem.h"
#include "Rate.h"
#include "core/OwnedIterator.h"
#include "core/IBX.h"
#include "core/SysUtils.h"
#include "core/Variant.h"
#include "meta/Obj.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TAtr;

using TAtrNotify = std::function<void(TAtr* ASender)>;

// A value that failed validation; AtrItem is the offending item.
class ECheckFldException : public Exception {
public:
    ECheckFldException(const QString& AMessage, TAtrItem* AAtrItem) : Exception(AMessage), AtrItem(AAtrItem) {}
    static ECheckFldException CreateAtrItem(const QString& AMsg, TAtrItem* AAtrItem);
    static ECheckFldException CreateFmtAtrItem(const QString& AFormat, TAtrItem* AAtrItem,
                                               const QList<Variant>& AArgs);

    TAtrItem* AtrItem;
};

// The record was deleted by another user since it was read here: nothing
// was written. SaveAsNew lets the same input be saved as a new record.
class ERecordGone : public Exception {
public:
    using Exception::Exception;
};

// A field that this user and another one both changed, each to another
// value, since the record was read. The resolver sets TakeTheirs.
struct TMergeConflict {
    TAtrItem* AtrItem = nullptr;
    Variant Mine;
    Variant Theirs;
    bool TakeTheirs = false;
};
// Asks which value each conflicting field keeps; false: do not save now.
using TMergeResolver = std::function<bool(std::vector<TMergeConflict>& AConflicts)>;

class TAtr {
private:
    std::vector<std::unique_ptr<TAtrItem>> FItems;
    std::unique_ptr<TIBSQL> IBSQL;
    Variant FRecId;
    std::unique_ptr<TCurrRateTable> FCurrRateTable;
    // What the database holds in the stored columns of this record, as far
    // as this TAtr knows (read by the load, written by its own Post), in the
    // form of StoredForm. An update first makes sure the row still holds it:
    // another user may have changed the record since it was opened here.
    std::vector<std::pair<TAtrItem*, QString>> FStored;
    // FStored as it was at the last commit, kept by the first post after it
    // for a rollback (UndoChanges).
    std::optional<std::vector<std::pair<TAtrItem*, QString>>> FStoredAtCommit;
    void KeepStoredAtCommit();
    std::unique_ptr<TIBSQL> FCheckSql;

public:
    TAtr();
    virtual ~TAtr();
    TAtr(const TAtr&) = delete;
    TAtr& operator=(const TAtr&) = delete;

    TObj* Obj = nullptr;       // set by the creator before any other call
    bool New = true;           // the next Post inserts
    bool NewForEvent = true;   // not yet loaded or committed
    TAtrNotify OnAfterCommit;
    // An update that meets another user's committed change merges it: the
    // fields only the other user changed take their values, the fields only
    // this one changed are written. Fields both changed differently go to
    // OnMergeConflict; without one the update is refused as before.
    TMergeResolver OnMergeConflict;
    // Captions of the fields the last Post took from another user's change
    // (empty when there was nothing to merge).
    QStringList MergedFields;
    // The stored fields whose committed values differ from what this record
    // read or wrote last (another user's change), with both values; the
    // row is read without locking it. Empty when nothing differs or the
    // row is gone.
    std::vector<TMergeConflict> ChangedByOthers();
    // After ERecordGone: the record becomes new with the values it holds
    // (a fresh key), so the next Post inserts it.
    void SaveAsNew();

    // The items, in creation order (the column order of every statement).
    int Count() const { return static_cast<int>(FItems.size()); }
    TAtrItem* Items(int AIndex) const { return FItems.at(AIndex).get(); }
    TAtrItem* operator[](int AIndex) const { return FItems.at(AIndex).get(); }
    int IndexOf(const TAtrItem* AAtrItem) const;
    using iterator = TOwnedIterator<TAtrItem>;
    iterator begin() const { return iterator(FItems.begin()); }
    iterator end() const { return iterator(FItems.end()); }

    // Key of the record; unassigned until it is loaded or inserted. Written
    // through SetRecId, which loads the record.
    const Variant& RecId() const { return FRecId; }

    // The item of AFld, created on demand (with its own copy of the formula).
    TAtrItem* GetByFld(TFld* AFld);
    TAtrItem* GetByFldName(const QString& AFldName);

    // CommitRetaining, then the after-commit event.
    void Commit();
    // Takes back the in-memory catalogue changes that Post made since the
    // last commit, newest first; the caller has rolled the transaction back,
    // so the catalogue in memory matches the database again.
    void UndoChanges();
    bool Modified() const;
    void ClearModified();
    // Re-reads the summing fields of the loaded record.
    void RefreshArgFlieds();

    // Virtual operations, in slot order.
    virtual void SetInsertValues();
    virtual void AtrItemChange(TAtrItem* AAtrItem);
    virtual void AfterLoad(const Variant& ARecId);
    virtual void CheckInsert();
    virtual void CheckUpdate();
    virtual void DoAfterCommit();
    virtual void SetRecId(const Variant& Value);
    virtual void Post();
    virtual void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId);

    // Formula evaluation.
    // Creates the items of formula fields and of what they read, resolves
    // parent-key formulas through AObjLink and registers the dependencies.
    void InitFormulas(TObjLink* AObjLink);
    // Calculates AAtrItem's formula and assigns the result as a change.
    void CalcAtrItem(TAtrItem* AAtrItem);
    Variant CalcItem(TFormulaItem* AFormulaItem);

    TCurrRateTable* CurrRateTable() const { return FCurrRateTable.get(); }

protected:
    // In-memory changes of a Post, kept until the commit (see UndoChanges).
    void AddUndo(std::function<void()> AUndo);
    size_t UndoMark() const { return FUndo.size(); }
    void UndoSince(size_t AMark);
    // Takes over the changes a record posted on this one's behalf made.
    void TakeUndo(TAtr& AFrom);

    void InitValueByName(const QString& AFldName, const Variant& AValue, bool AForInsert);
    // Build the statements into IBSQL (and show them as debug messages).
    bool MakeSelectSql(bool AAgrOnly);
    void MakeInsertSql();
    bool MakeUpdateSql();
    // Binds one item's value to the parameter named like its column.
    void SetParam(TAtrItem* AAtrItem);
    void ApplyDefaults(TObjLink* AObjLink, const Variant& AParentId);
    // Locks the record's row and raises when it is gone; merges what
    // another user committed since this TAtr read or wrote it (FStored):
    // see OnMergeConflict. Formulas are calculated again after a merge.
    // True when the row held another user's change.
    bool MergeOthersChanges();
    void RememberStored(TAtrItem* AAtrItem, const QString& AStored);

private:
    // Items whose formulas depend on their own value (found when the
    // formulas are prepared), with the message that stops their calculation.
    struct TCycle {
        TAtrItem* AtrItem;
        QString Message;
    };
    std::vector<TCycle> FCycles;
    void FindCycles();
    std::vector<std::function<void()>> FUndo;
};
