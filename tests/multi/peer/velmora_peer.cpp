// velmora-peer: a second user of a database, in its own process, for the
// tests of several users working at once. It connects through client.ini in
// INI_DIR exactly like the client and works on records through TAtr, as a card
// does (post, then commit; rollback retaining and a message on failure).
//
//   velmora-peer INI_DIR
//     reads commands from standard input, one per line, fields separated by
//     tabs, and answers each with one line: "ok[\tVALUE]" or "error\tMESSAGE".
//       open TABLE ID            load a record (items for every stored field)
//       new TABLE [LINKFLD ID]   a new record, a child of record ID through LINKFLD
//       set FIELD TEXT           type TEXT into the field
//       get FIELD                the field's value as text
//       post                     post without committing (the transaction stays open)
//       commit                   commit retaining
//       save                     post and commit; answers the record's key
//       delete TABLE ID          delete a record and commit
//       lock                     take the database for a schema change (as the configurator does)
//       release                  give it back
//       wait MS                  up to MS milliseconds for the database to say that an
//                                administrator waits; answers his name (empty: not told)
//       quit
//
//   velmora-peer INI_DIR login
//     logs in and out: prints "ready", or "error\tMESSAGE" when refused
//
//   velmora-peer INI_DIR insert TABLE FIELD SECONDS
//     a user at work: inserts records into TABLE (FIELD typed), one commit
//     each, until the database tells it that an administrator waits; then it
//     saves its last record and leaves. Prints "busy" after the first commits,
//     "told\tADMIN" when told, and at the end "left\tINSERTED" (or
//     "timeout\tINSERTED" after SECONDS without being told).
//
//   velmora-peer INI_DIR stress PEER SEED OPS SECONDS
//     OPS random operations (at most SECONDS long) on deals, their product
//     lines and payments; prints one journal line per operation:
//       op KIND ok|reported ID DEAL TEXT
//     and at the end: done OPS_RUN COMMITTED REPORTED

#include "app/func.h"
#include "core/IBX.h"
#include "core/SysUtils.h"
#include "meta/Accounts.h"
#include "meta/Changes.h"
#include "meta/Obj.h"
#include "meta/SchemaLock.h"
#include "records/Atr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

QString GToldBy;        // the administrator who waits, once the database said so
bool GSayTold = false;  // say it at once (the insert run; commands answer "wait")

void Say(const QString& ALine)
{
    QString line = ALine;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

TObj* ObjOf(const QString& ATable)
{
    TObj* obj = ObjList->GetObjByTable(ATable);
    if (!obj) throw Exception(QStringLiteral("нет объекта ") + ATable);
    return obj;
}

TObjLink* LinkOf(TObj* AObj, const QString& AChildField)
{
    for (int i = 0; i < AObj->ParentList->Count(); ++i) {
        TObjLink* link = AObj->ParentList->Items(i);
        if (link->ChildFld->Field == AChildField) return link;
    }
    throw Exception(QStringLiteral("нет связи ") + AChildField);
}

// A record as a card holds it: an item for every stored field.
std::unique_ptr<TAtr> NewAtr(TObj* AObj)
{
    auto atr = std::make_unique<TAtr>();
    atr->Obj = AObj;
    for (TFld* fld : *AObj->FldList)
        if (!fld->Virt) atr->GetByFld(fld);
    return atr;
}

void Type(TAtr& AAtr, const QString& AField, const QString& AText)
{
    TAtrItem* item = AAtr.GetByFldName(AField);
    switch (item->Fld->FldType) {
    case ftString:
    case ftNum182:
    case ftNum183:
    case ftNum184:
        item->SetValue(StrToVarByFldType(AText, item->Fld->FldType));
        break;
    default:
        item->SetValue(AText.isEmpty() ? Variant::Null() : Variant(AText.toInt()));
        break;
    }
}

void Save(TAtr& AAtr)
{
    try {
        AAtr.Post();
        AAtr.Commit();
    } catch (...) {
        RollbackRetaining();
        throw;
    }
}

void DeleteRecord(TObj* AObj, int AId)
{
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("delete from %1 where %2 = :ID").arg(AObj->Table, AObj->FldList->GetPKFld()->Field)};
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(AId);
    try {
        q->ExecQuery();
        if (q->RowsAffected() == 0) throw Exception(QStringLiteral("запись не найдена"));
        q->Close();
        CommitRetaining();
    } catch (...) {
        q->Close();
        RollbackRetaining();
        throw;
    }
}

QList<int> Ids(const QString& ASql)
{
    QList<int> ids;
    auto q = NewIBSQL();
    q->SQL = QStringList{ASql};
    q->ExecQuery();
    while (!q->Eof()) {
        ids << q->Fields(0).AsInteger();
        q->Next();
    }
    q->Close();
    return ids;
}

int RunInserts(const QString& ATable, const QString& AField, int ASeconds)
{
    TObj* obj = ObjOf(ATable);
    QElapsedTimer clock;
    clock.start();
    int inserted = 0;
    while (clock.elapsed() < qint64(ASeconds) * 1000) {
        auto atr = NewAtr(obj);
        atr->SetDefaultValues(nullptr, Variant::Null());
        Type(*atr, AField, QStringLiteral("peer-%1").arg(inserted + 1));
        Save(*atr);
        if (++inserted == 3) Say(QStringLiteral("busy"));
        QCoreApplication::processEvents();
        if (!GToldBy.isEmpty() && inserted >= 3) {
            Say(QStringLiteral("left\t%1").arg(inserted));
            return 0;
        }
    }
    Say(QStringLiteral("timeout\t%1").arg(inserted));
    return 0;
}

int RunCommands()
{
    std::unique_ptr<TAtr> atr;
    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QStringList a = QString::fromStdString(raw).split(u'\t');
        const QString cmd = a.value(0);
        try {
            if (cmd == QLatin1String("quit")) break;
            if (cmd == QLatin1String("open")) {
                atr = NewAtr(ObjOf(a.value(1)));
                atr->SetRecId(Variant(a.value(2).toInt()));
                Say(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("new")) {
                atr = NewAtr(ObjOf(a.value(1)));
                if (a.size() > 3)
                    atr->SetDefaultValues(LinkOf(atr->Obj, a.value(2)), Variant(a.value(3).toInt()));
                else
                    atr->SetDefaultValues(nullptr, Variant::Null());
                Say(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("set")) {
                Type(*atr, a.value(1), a.value(2));
                Say(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("get")) {
                Say(QStringLiteral("ok\t") + atr->GetByFldName(a.value(1))->AsString());
            } else if (cmd == QLatin1String("post")) {
                atr->Post();
                Say(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("commit")) {
                atr->Commit();
                Say(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("save")) {
                Save(*atr);
                Say(QStringLiteral("ok\t") + atr->RecId().AsText());
            } else if (cmd == QLatin1String("delete")) {
                DeleteRecord(ObjOf(a.value(1)), a.value(2).toInt());
                Say(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("lock")) {
                RequireExclusiveAccess();
                Say(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("wait")) {
                QElapsedTimer clock;
                clock.start();
                while (GToldBy.isEmpty() && clock.elapsed() < a.value(1).toInt()) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                    QThread::msleep(20);
                }
                Say(QStringLiteral("ok\t") + GToldBy);
            } else if (cmd == QLatin1String("release")) {
                ReleaseExclusiveAccess();
                Say(QStringLiteral("ok"));
            } else {
                Say(QStringLiteral("error\tнеизвестная команда ") + cmd);
            }
        } catch (const Exception& E) {
            Say(QStringLiteral("error\t") + E.Message());
        }
    }
    return 0;
}

// One random operation of the stress run; answers its journal line.
struct TStress {
    int Peer = 0;
    QRandomGenerator Rnd;
    int Serial = 0;
    int Committed = 0;
    int Reported = 0;

    int Pick(const QList<int>& AIds) { return AIds.isEmpty() ? 0 : AIds[Rnd.bounded(int(AIds.size()))]; }
    QString Tag() { return QStringLiteral("p%1-%2").arg(Peer).arg(++Serial); }

    void Op()
    {
        const int kind = Rnd.bounded(9);
        QString name;
        int id = 0;
        int deal = 0;
        QString text;
        try {
            // Most work goes to a few deals, so that users meet on them.
            const QList<int> deals = Ids(QStringLiteral("select first 3 DEAL_ID from DEAL order by DEAL_ID"));
            deal = Pick(deals);
            if (kind == 0 || deal == 0) {
                name = QStringLiteral("new-deal");
                auto atr = NewAtr(ObjOf(QStringLiteral("DEAL")));
                atr->SetDefaultValues(nullptr, Variant::Null());
                text = Tag();
                Type(*atr, QStringLiteral("DEAL_NUM"), text);
                Type(*atr, QStringLiteral("CLIENT_ID"),
                     QString::number(Pick(Ids(QStringLiteral("select CLIENT_ID from CLIENT")))));
                Save(*atr);
                id = deal = atr->RecId().ToInt();
            } else if (kind == 1) {
                name = QStringLiteral("edit-deal");
                id = deal;
                auto atr = NewAtr(ObjOf(QStringLiteral("DEAL")));
                atr->SetRecId(Variant(deal));
                text = Tag();
                Type(*atr, QStringLiteral("DEAL_NOTE"), text);
                Save(*atr);
            } else if (kind == 2) {
                name = QStringLiteral("delete-deal");
                id = deal;
                DeleteRecord(ObjOf(QStringLiteral("DEAL")), deal);
            } else if (kind <= 4) {
                name = QStringLiteral("new-line");
                auto atr = NewAtr(ObjOf(QStringLiteral("DEALPROD")));
                atr->SetDefaultValues(LinkOf(atr->Obj, QStringLiteral("DEAL_ID")), Variant(deal));
                Type(*atr, QStringLiteral("PRODUCT_ID"),
                     QString::number(Pick(Ids(QStringLiteral("select PRODUCT_ID from PRODUCT")))));
                text = QString::number(1 + Rnd.bounded(20));
                Type(*atr, QStringLiteral("DEALPROD_CNT"), text);
                Save(*atr);
                id = atr->RecId().ToInt();
            } else if (kind == 5) {
                name = QStringLiteral("edit-line");
                id = Pick(Ids(QStringLiteral("select DEALPROD_ID from DEALPROD where DEAL_ID = %1").arg(deal)));
                if (id == 0) throw Exception(QStringLiteral("у сделки нет строк"));
                auto atr = NewAtr(ObjOf(QStringLiteral("DEALPROD")));
                atr->SetRecId(Variant(id));
                text = QStringLiteral("%1,5").arg(1 + Rnd.bounded(30));
                Type(*atr, QStringLiteral("DEALPROD_CNT"), text);
                Save(*atr);
            } else if (kind == 6) {
                name = QStringLiteral("delete-line");
                id = Pick(Ids(QStringLiteral("select DEALPROD_ID from DEALPROD where DEAL_ID = %1").arg(deal)));
                if (id == 0) throw Exception(QStringLiteral("у сделки нет строк"));
                DeleteRecord(ObjOf(QStringLiteral("DEALPROD")), id);
            } else {
                // A payment with one share per product line, under one commit.
                name = QStringLiteral("new-payment");
                const QList<int> lines =
                    Ids(QStringLiteral("select DEALPROD_ID from DEALPROD where DEAL_ID = %1").arg(deal));
                auto paym = NewAtr(ObjOf(QStringLiteral("DEALPAYM")));
                paym->SetDefaultValues(LinkOf(paym->Obj, QStringLiteral("DEAL_ID")), Variant(deal));
                text = Tag();
                Type(*paym, QStringLiteral("DEALPAYM_DOC"), text);
                try {
                    paym->Post();
                    auto share = NewAtr(ObjOf(QStringLiteral("PRODPAYM")));
                    for (int line : lines) {
                        share->New = true;
                        share->SetDefaultValues(nullptr, Variant::Null());
                        share->GetByFldName(QStringLiteral("PRODPAYM_ID"))->SetValue(Variant::Null());
                        Type(*share, QStringLiteral("DEALPAYM_ID"), paym->RecId().AsText());
                        Type(*share, QStringLiteral("DEALPROD_ID"), QString::number(line));
                        Type(*share, QStringLiteral("PRODPAYM_SUM"), QStringLiteral("%1,25").arg(Rnd.bounded(1000)));
                        share->Post();
                    }
                    paym->Commit();
                } catch (...) {
                    RollbackRetaining();
                    throw;
                }
                id = paym->RecId().ToInt();
            }
            ++Committed;
            Say(QStringLiteral("op\t%1\tok\t%2\t%3\t%4").arg(name).arg(id).arg(deal).arg(text));
        } catch (const Exception& E) {
            ++Reported;
            Say(QStringLiteral("op\t%1\treported\t%2\t%3\t%4\t%5").arg(name).arg(id).arg(deal).arg(text, E.Message()));
        }
    }
};

int RunStress(int APeer, quint32 ASeed, int AOps, int ASeconds)
{
    TStress s;
    s.Peer = APeer;
    s.Rnd.seed(ASeed);
    QElapsedTimer clock;
    clock.start();
    int run = 0;
    while (run < AOps && clock.elapsed() < qint64(ASeconds) * 1000) {
        s.Op();
        ++run;
    }
    Say(QStringLiteral("done\t%1\t%2\t%3").arg(run).arg(s.Committed).arg(s.Reported));
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: velmora-peer INI_DIR [stress PEER SEED OPS SECONDS]\n", stderr);
        return 2;
    }
    try {
        InitProcess();
        SetDecimalSeparator(u',');
        ClientIniDir = args[1];
        // On a team database with accounts the test names the peer's
        // account (VELMORA_PEER_LOGIN, VELMORA_PEER_PASSWORD).
        const QString account = qEnvironmentVariable("VELMORA_PEER_LOGIN");
        if (account.isEmpty())
            ConnectDatabase();
        else
            ConnectAccount(account, qEnvironmentVariable("VELMORA_PEER_PASSWORD"));
        LoadObjList();
        if (!account.isEmpty()) {
            auto q = NewIBSQL();
            q->SQL = QStringList{QStringLiteral("select USR_ID from USR where USR_LOGIN = :L")};
            q->ParamByName(QStringLiteral("L")).SetAsString(account);
            TIBSQLCloser closer{*q};
            q->ExecQuery();
            UserId = q->Eof() ? 0 : q->Fields(0).AsInteger();
            UserName = account;
        } else {
            // The second user is "vesnina" where the database has her (the
            // demo company), so that the first one sees who changed what.
            UserId = Ids(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'vesnina'")).value(0);
            if (UserId == 0) UserId = Ids(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'tormel'")).value(0);
            UserName = Ids(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'vesnina'")).value(0) == UserId
                           ? QStringLiteral("vesnina")
                           : QStringLiteral("tormel");
        }
        NoteSessionUser();
        AnnounceSession(UserName);
        StartSchemaWaitEvents([](const QString& AAdmin) {
            const bool first = GToldBy.isEmpty();
            GToldBy = AAdmin;
            if (first && GSayTold) Say(QStringLiteral("told\t") + AAdmin);
        });
        int rc = 0;
        GSayTold = args.value(2) == QLatin1String("insert");
        if (args.value(2) == QLatin1String("login"))
            Say(QStringLiteral("ready"));
        else if (GSayTold)
            rc = RunInserts(args.value(3), args.value(4), args.value(5).toInt());
        else if (args.value(2) == QLatin1String("stress"))
            rc = RunStress(args.value(3).toInt(), args.value(4).toUInt(), args.value(5).toInt(), args.value(6).toInt());
        else {
            Say(QStringLiteral("ready"));
            rc = RunCommands();
        }
        FreeObjList();
        DisconnectDatabase();
        DoneProcess();
        return rc;
    } catch (const Exception& E) {
        Say(QStringLiteral("error\t") + E.Message());
        return 1;
    }
}
