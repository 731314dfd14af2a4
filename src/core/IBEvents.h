// Firebird events (POST_EVENT) delivered to the program: a TIBEvents waits
// for a set of event names on one connection and reports, on the thread that
// owns it (the user-interface thread), every name that was posted by a
// committed transaction since the last report, with how often.
//
// The library calls back once as soon as a wait is set up, with what the
// server has counted for the names so far (more than was posted since the
// wait began, and a post made meanwhile is among it): that first report
// means "look again", not an exact count. Ready tells when it has come.
//
// The client library calls back on a thread of its own; the callback only
// keeps the counts and hands over to the owner's thread with a queued call.
// The wait is set up again from there, so a name posted in between is
// reported by the next call back rather than lost.
//
// Names are only ever added: a wait once set up is re-armed after each call
// back and cancelled only when the whole TIBEvents stops. Cancelling a wait
// and setting up another in quick succession can block inside the client
// library, so nothing here does that.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TIBDatabase;

class TIBEvents : public QObject {
public:
    explicit TIBEvents(TIBDatabase* ADatabase, QObject* AParent = nullptr);
    ~TIBEvents() override;  // stops waiting
    TIBEvents(const TIBEvents&) = delete;
    TIBEvents& operator=(const TIBEvents&) = delete;

    // Waits also for those of ANames not waited for yet, on the open
    // connection; the waits set up before go on untouched. Raises EIBError
    // when the server refuses the wait.
    void Add(const QStringList& ANames);
    const QStringList& Names() const { return FNames; }
    // Stops waiting; nothing is reported after it. Safe to call twice and
    // after the connection is gone.
    void Cancel();
    bool Active() const { return !FGroups.empty(); }
    // Every wait has had its first call back: from now on the counts
    // reported are posts made after it.
    bool Ready() const;

    // Called on the owner's thread with the names posted since the last
    // call (each once, with the number of posts).
    std::function<void(const QStringList& ANames, const std::vector<unsigned long>& ACounts)> OnEvents;

    struct TGroup;
    // The library called back for the wait AKey (queued to the owner's
    // thread by the call back itself).
    void Delivered(quintptr AKey);

private:
    TIBDatabase* FDatabase;
    QStringList FNames;
    std::vector<std::unique_ptr<TGroup>> FGroups;
    void Queue(TGroup* AGroup);
    void Release(TGroup* AGroup);  // ends its wait, forgets its buffers
    void Drop(TGroup* AGroup);     // and takes it out of FGroups
};
