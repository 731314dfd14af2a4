#include "IBEvents.h"

#include "IBInternal.h"

#include <ibase.h>

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

// One isc_event_block holds at most 15 names; more names make more groups.
struct TIBEvents::TGroup {
    quintptr Key = 0;
    QStringList Names;
    std::vector<QByteArray> Raw;
    ISC_UCHAR* EventBuf = nullptr;
    ISC_UCHAR* ResultBuf = nullptr;
    ISC_LONG Length = 0;
    ISC_LONG EventId = 0;
    bool Queued = false;  // a wait is set up and has not called back yet
    bool First = true;    // the first call back only tells the counts so far
};

namespace {

constexpr int kNamesPerBlock = 15;

// The groups the library may call back for, by key. The callback holds the
// lock while it looks at a group, so a group taken out under the lock is no
// longer touched by it.
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

struct TRegistered {
    TIBEvents::TGroup* Group;
    QPointer<TIBEvents> Owner;
};

std::map<quintptr, TRegistered>& Registry()
{
    static std::map<quintptr, TRegistered> r;
    return r;
}

quintptr NextKey()
{
    static quintptr key = 0;
    return ++key;
}

}  // namespace

// Runs on a thread of the client library.
extern "C" {
static void VelmoraEventAst(void* AArg, ISC_USHORT ALength, const ISC_UCHAR* AUpdated)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(reinterpret_cast<quintptr>(AArg));
    if (it == Registry().end()) return;
    TIBEvents::TGroup* g = it->second.Group;
    g->Queued = false;
    // A call with nothing is the end of the wait (cancelled, connection gone).
    if (ALength == 0 || !AUpdated) return;
    std::memcpy(g->ResultBuf, AUpdated, std::min<size_t>(ALength, static_cast<size_t>(g->Length)));
    TIBEvents* owner = it->second.Owner.data();
    if (!owner) return;
    const quintptr key = g->Key;
    QMetaObject::invokeMethod(
        owner,
        [owner, key] { owner->Delivered(key); },
        Qt::QueuedConnection);
}
}

TIBEvents::TIBEvents(TIBDatabase* ADatabase, QObject* AParent) : QObject(AParent), FDatabase(ADatabase) {}

TIBEvents::~TIBEvents()
{
    Cancel();
}

void TIBEvents::Add(const QStringList& ANames)
{
    QStringList fresh;
    for (const QString& n : ANames)
        if (!FNames.contains(n) && !fresh.contains(n)) fresh << n;
    for (int from = 0; from < fresh.size(); from += kNamesPerBlock) {
        auto g = std::make_unique<TGroup>();
        g->Names = fresh.mid(from, kNamesPerBlock);
        for (const QString& n : g->Names) g->Raw.push_back(n.toUtf8());
        const char* p[kNamesPerBlock] = {};
        for (size_t i = 0; i < g->Raw.size(); ++i) p[i] = g->Raw[i].constData();
        g->Length = isc_event_block(&g->EventBuf, &g->ResultBuf, static_cast<ISC_USHORT>(g->Raw.size()), p[0], p[1],
                                    p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14]);
        {
            std::lock_guard<std::mutex> lock(RegistryMutex());
            g->Key = NextKey();
            Registry()[g->Key] = TRegistered{g.get(), QPointer<TIBEvents>(this)};
        }
        TGroup* added = g.get();
        FGroups.push_back(std::move(g));
        try {
            Queue(added);
        } catch (...) {
            Drop(added);
            throw;
        }
        FNames << added->Names;
    }
}

void TIBEvents::Queue(TGroup* AGroup)
{
    ISC_STATUS_ARRAY st;
    // The library may call back before isc_que_events returns: Queued is
    // set first, so that call is the one that clears it.
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        AGroup->Queued = true;
    }
    if (isc_que_events(st, static_cast<isc_db_handle*>(FDatabase->Handle()), &AGroup->EventId,
                       static_cast<short>(AGroup->Length), AGroup->EventBuf, VelmoraEventAst,
                       reinterpret_cast<void*>(AGroup->Key))) {
        {
            std::lock_guard<std::mutex> lock(RegistryMutex());
            AGroup->Queued = false;
        }
        IBXDetail::RaiseStatus(st);
    }
}

void TIBEvents::Delivered(quintptr AKey)
{
    TGroup* AGroup = nullptr;
    for (const auto& g : FGroups)
        if (g->Key == AKey) AGroup = g.get();
    // A call back for a wait that was set up again since is stale.
    if (!AGroup) return;
    ISC_ULONG counts[kNamesPerBlock] = {};
    isc_event_counts(counts, static_cast<short>(AGroup->Length), AGroup->EventBuf, AGroup->ResultBuf);
    AGroup->First = false;
    QStringList names;
    std::vector<unsigned long> posted;
    for (int i = 0; i < AGroup->Names.size(); ++i)
        if (counts[i] > 0) {
            names << AGroup->Names[i];
            posted.push_back(counts[i]);
        }
    // Waiting again first: what is posted while the handler runs comes next.
    if (FDatabase->Connected()) Queue(AGroup);
    if (!names.isEmpty() && OnEvents) OnEvents(names, posted);
}

bool TIBEvents::Ready() const
{
    for (const auto& g : FGroups)
        if (g->First) return false;
    return true;
}

void TIBEvents::Release(TGroup* AGroup)
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        queued = AGroup->Queued;
    }
    if (queued && FDatabase->Connected()) {
        ISC_STATUS_ARRAY st;
        isc_cancel_events(st, static_cast<isc_db_handle*>(FDatabase->Handle()), &AGroup->EventId);
    }
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Registry().erase(AGroup->Key);
    }
    if (AGroup->EventBuf) isc_free(reinterpret_cast<ISC_SCHAR*>(AGroup->EventBuf));
    if (AGroup->ResultBuf) isc_free(reinterpret_cast<ISC_SCHAR*>(AGroup->ResultBuf));
}

void TIBEvents::Drop(TGroup* AGroup)
{
    Release(AGroup);
    FGroups.erase(std::find_if(FGroups.begin(), FGroups.end(), [AGroup](const auto& g) { return g.get() == AGroup; }));
}

void TIBEvents::Cancel()
{
    for (auto& g : FGroups) Release(g.get());
    FGroups.clear();
    FNames.clear();
}
