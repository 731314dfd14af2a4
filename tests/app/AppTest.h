// Support for the application window tests: document factories kept for one
// test, and SQL fixtures.
#pragma once

#include "GuiTest.h"
#include "app/MDILst.h"

#include <QString>

// Keeps a document kind's factory for one test and puts the previous one back.
struct TFactoryScope {
    TMDIType Type;
    TMDIFactory Saved;
    TFactoryScope(TMDIType AType, TMDIFactory AFactory) : Type(AType), Saved(MDIFactory(AType))
    {
        RegisterMDIFactory(AType, std::move(AFactory));
    }
    ~TFactoryScope() { RegisterMDIFactory(Type, Saved); }
};

// SQL fixtures on the session connection (see TTestSession).
struct TAppFixture {
    // An object with its key field "<ATable>_ID" ("pk"); AId given explicitly.
    static void AddObj(int AId, const QString& ATable, const QString& ACapt2, bool ARef, bool AMeta);
    static void AddUser(int AId, const QString& ALogin, const QString& AName);
    // Drops USR together with the constraints of other tables that refer to it.
    static void DropUsr();
    static void Exec(const QString& ASql);
    static int IntValue(const QString& ASql);
    static QString StrValue(const QString& ASql);
};
