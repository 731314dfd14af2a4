// Choosing a definition for a user. Table views, cards and detail sets are
// chosen alike: the user's personal row wins; otherwise the object's (or
// link's) default row, developer rows first only in developer mode; the
// first row wins. They can also be loaded by id or by name. One
// TUserDefLoader does this for every kind; the kind names its tables,
// columns and messages.
#pragma once

#include <QString>

#include <functional>

class TIBSQL;
class TObj;

struct TUserDefKind {
    QString Table;          // the definitions: "TBL"
    QString Alias;          // its alias in the statements: "T"
    QString UserTable;      // the personal assignments: "USRTBL" (USR_ID and the key)
    QString KeyColumn;      // "TBL_ID"
    QString NameColumn;     // "TBL_NAME", also the name of the by-name parameter
    QString DefaultColumn;  // "TBL_DEFAULT" (1: a default definition)
    QString DevColumn;      // "TBL_DEV" (1: a developer's definition)
    QString NotFoundText;        // raised when nothing is found and no object was given
    QString NotFoundForObjText;  // the same for an object; "%s" is its caption

    static const TUserDefKind& TableView();
    static const TUserDefKind& Card();
    static const TUserDefKind& DetBook();
};

// Whose definitions are asked for: the object's (OBJ_ID) or, for table
// views, a link's (DEP_ID). Obj names the owner in the not-found message
// and may be none.
struct TUserDefOwner {
    QString Column;
    int Id = 0;
    TObj* Obj = nullptr;
};

class TUserDefLoader {
public:
    // ASql is the definition's own statement; ARead runs it and reads its
    // first row (false, and nothing changed, when there is none).
    TUserDefLoader(const TUserDefKind& AKind, TIBSQL& ASql, std::function<bool()> ARead);

    // Each load answers whether a definition was read. One that finds none
    // raises the kind's message when ARaise is set, else answers false.
    bool LoadCurrent(const TUserDefOwner& AOwner, int AUserId, bool ARaise) const;
    bool LoadById(int AId, bool ARaise) const;
    bool LoadByName(const TUserDefOwner& AOwner, const QString& AName, bool ARaise) const;

private:
    bool NotFound(TObj* AObj, bool ARaise) const;
    QString Column(const QString& AColumn) const;  // "T.TBL_ID"
    QString WhereLine(const TUserDefOwner& AOwner) const;
    QString DevOrderLine() const;

    const TUserDefKind& FKind;
    TIBSQL& FSql;
    std::function<bool()> FRead;
};
