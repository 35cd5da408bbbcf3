// The one way a source learns that the work it is doing is no longer wanted.
//
// The owner of a source (its worker) makes one token and hands it to the
// source when it opens. Before each request the owner arms the token with
// what makes that request stale (a newer request, the end of the view); any
// thread may trigger it to stop the request in hand at once. The source polls
// cancelled() while it works, and an engine with a stop of its own (a
// database connection's interrupt) records that stop here, so that a trigger
// reaches a statement that polls nothing while SQLite runs it.
//
// Limits: arm(), cancelled() and Scope run on the thread that runs the
// source, the owner's; only trigger(), triggers() and the stop are shared
// with other threads (under the token's lock). A trigger cancels the request
// armed before it, and no later one: a trigger before the first arm only runs
// the stop. The stop runs under the lock and must not call back into the
// token; it is cleared before its engine closes, so a late trigger never
// reaches a closed connection.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace bso::core {

class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // The owner's side.
    //
    // A new request: from now on cancelled() is true when `stale` says so
    // (an empty function never does) or once the token is triggered. A
    // `stale` that throws asks for the stop.
    void arm(std::function<bool()> stale);
    // Stops the armed request and runs the recorded stop, if any; safe from
    // any thread. Returns the triggers issued so far, this one included.
    uint64_t trigger();
    // Triggers issued so far. An owner that read this before a request
    // started tells by a larger value that a trigger was aimed at it.
    uint64_t triggers() const;

    // The source's side.
    bool cancelled() const;
    // What trigger() runs besides counting; an empty function means none.
    void setStop(std::function<void()> stop);
    void clearStop() { setStop({}); }

    // For its life, cancelled() also asks `extra` (when set): a check the
    // caller of one operation adds to the owner's. The token's checks before
    // it come back however the operation returns.
    class Scope {
    public:
        Scope(CancelToken& token, std::function<bool()> extra);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CancelToken& token_;
        std::function<bool()> saved_;
    };

private:
    static bool asks(const std::function<bool()>& check);

    mutable std::mutex mutex_;
    std::function<void()> stop_;
    uint64_t triggers_ = 0;
    // Owner's thread only.
    std::function<bool()> stale_;
    std::function<bool()> extra_;
    bool armed_ = false;
    uint64_t armedAt_ = 0;
};

} // namespace bso::core
