// Shared set-up of the table-view tests: a session on a fresh database and a
// small sales catalogue (cities, clients, deals) whose tables really exist
// and hold a few rows, so generated statements can be prepared and run.
#pragma once

#include "ErrorOf.h"
#include "CatalogFixture.h"
#include "app/func.h"
#include "meta/Obj.h"
#include "tables/FilterList.h"

#include <gtest/gtest.h>

#include <functional>

class TablesTest : public ::testing::Test {
protected:
    // The filter tree type table is reset on construction and again on destruction, so each test
    // starts and ends with it reset.
    TablesTest() { ResetFilterTreeTypeTable(); }
    ~TablesTest() override
    {
        // Clears developer mode in case the test turned it on.
        DevMode = false;
        ResetFilterTreeTypeTable();
    }

    // S is declared before C, so it is constructed first and destroyed last, and C is always given
    // a live session.
    TTestSession S;
    TCatalogFixture C{S};
};

// XCITY <- XCLIENT.XCITY_ID; XCLIENT <- XDEAL.XCLIENT_ID and XDEAL.XAGENT_ID.
struct TSales {
    int City, Client, Deal;
    int CityId, CityName;
    int ClientId, ClientName, ClientVip, ClientCity;
    int DealId, DealNum, DealClient, DealAgent, DealSum, DealDate, DealDone;
    int DepCityClient, DepClientDeal, DepAgentDeal;

    // Registers the catalogue entries first and creates the real tables afterwards, so statements
    // generated from the catalogue can be prepared and run against them.
    explicit TSales(TCatalogFixture& C)
    {
        City = C.AddObj(QStringLiteral("XCITY"), QStringLiteral("Города"), true);
        CityId = C.PkFld(City);
        CityName = C.AddFld(City, QStringLiteral("XCITY_NAME"), QStringLiteral("string"), QStringLiteral("Название"), 80);
        Client = C.AddObj(QStringLiteral("XCLIENT"), QStringLiteral("Клиенты"), true);
        ClientId = C.PkFld(Client);
        ClientName =
            C.AddFld(Client, QStringLiteral("XCLIENT_NAME"), QStringLiteral("string"), QStringLiteral("Наименование"), 80);
        ClientVip = C.AddFld(Client, QStringLiteral("XCLIENT_VIP"), QStringLiteral("boolean"), QStringLiteral("VIP"));
        ClientCity = C.AddFld(Client, QStringLiteral("XCITY_ID"), QStringLiteral("fk"), QStringLiteral("Город"));
        Deal = C.AddObj(QStringLiteral("XDEAL"), QStringLiteral("Сделки"));
        DealId = C.PkFld(Deal);
        DealNum = C.AddFld(Deal, QStringLiteral("XDEAL_NUM"), QStringLiteral("string"), QStringLiteral("Номер"), 20);
        DealClient = C.AddFld(Deal, QStringLiteral("XCLIENT_ID"), QStringLiteral("fk"), QStringLiteral("Клиент"));
        DealAgent = C.AddFld(Deal, QStringLiteral("XAGENT_ID"), QStringLiteral("fk"), QStringLiteral("Агент"));
        DealSum = C.AddFld(Deal, QStringLiteral("XDEAL_SUM"), QStringLiteral("num182"), QStringLiteral("Сумма"));
        DealDate = C.AddFld(Deal, QStringLiteral("XDEAL_DATE"), QStringLiteral("date"), QStringLiteral("Дата"));
        DealDone = C.AddFld(Deal, QStringLiteral("XDEAL_DONE"), QStringLiteral("boolean"), QStringLiteral("Закрыта"));
        // XCLIENT has two dependants in XDEAL, one through the client column and one through the
        // agent column.
        DepCityClient = C.AddDep(City, ClientCity, QStringLiteral("CityClient"), QStringLiteral("NoAction"));
        DepClientDeal = C.AddDep(Client, DealClient, QStringLiteral("ClientDeal"), QStringLiteral("NoAction"));
        DepAgentDeal = C.AddDep(Client, DealAgent, QStringLiteral("AgentDeal"), QStringLiteral("NoAction"));

        TTestSession& S = C.S;
        S.Exec(QStringLiteral("create table XCITY (XCITY_ID integer not null primary key, XCITY_NAME varchar(80))"));
        S.Exec(QStringLiteral("create table XCLIENT (XCLIENT_ID integer not null primary key, XCLIENT_NAME varchar(80), "
                              "XCLIENT_VIP integer, XCITY_ID integer references XCITY)"));
        S.Exec(QStringLiteral("create table XDEAL (XDEAL_ID integer not null primary key, XDEAL_NUM varchar(20), "
                              "XCLIENT_ID integer references XCLIENT, XAGENT_ID integer references XCLIENT, "
                              "XDEAL_SUM numeric(18, 2), XDEAL_DATE date, XDEAL_DONE integer)"));
        // The inserts follow this commit because Firebird does not let a transaction use a table
        // until the statement that created it is committed.
        CommitRetaining();
        S.Exec(QStringLiteral("insert into XCITY values (1, 'Москва')"));
        S.Exec(QStringLiteral("insert into XCITY values (2, 'Тверь')"));
        S.Exec(QStringLiteral("insert into XCLIENT values (1, 'Альфа', 1, 1)"));
        S.Exec(QStringLiteral("insert into XCLIENT values (2, 'Бета', 0, 2)"));
        // Client 3 has a null VIP flag and city, and deals 2 and 3 have a null date and sum, so
        // the views meet nulls. Deal 4 has client 1 as both its client and its agent.
        S.Exec(QStringLiteral("insert into XCLIENT values (3, 'Гамма', null, null)"));
        S.Exec(QStringLiteral("insert into XDEAL values (1, 'D-1', 1, 2, 100.5, '2024-01-10', 0)"));
        S.Exec(QStringLiteral("insert into XDEAL values (2, 'D-2', 2, 1, 20, null, 1)"));
        S.Exec(QStringLiteral("insert into XDEAL values (3, 'D-3', 3, 1, null, '2024-02-01', 0)"));
        S.Exec(QStringLiteral("insert into XDEAL values (4, 'D-4', 1, 1, 7, '2024-03-01', 0)"));
    }
};

// Deals 5 .. ACount + 4 of TSales ("N-<id>", client 1, agent 2, the id as
// their sum): enough of them that a search matching none keeps the server
// reading for a while. Not committed.
inline void AddManyDeals(TTestSession&, int ACount)
{
    auto block = NewIBSQL();
    block->ParamCheck = false;  // ":i" is the block's variable
    // The loop is exclusive at ACount + 5, e.g. ACount 3 gives deals 5, 6 and 7, the last being
    // ACount + 4.
    block->SQL = QStringList{QStringLiteral("execute block as declare i integer = 5; begin while (i < %1) do begin "
                                            "insert into XDEAL values (:i, 'N-' || :i, 1, 2, :i, null, 0); i = i + 1; "
                                            "end end")
                                 .arg(ACount + 5)};
    block->ExecQuery();
}

// Sets developer mode for one scope.
struct TDevModeScope {
    bool Old;
    // The previous value is restored on destruction, so nested scopes unwind in order.
    explicit TDevModeScope(bool AOn) : Old(DevMode) { DevMode = AOn; }
    ~TDevModeScope() { DevMode = Old; }
};
