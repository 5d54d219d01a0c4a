#pragma once
// Replies kept for a moment, so that a costly reply asked for again and
// again is made once and then sent from memory, one copy shared by every
// connection sending it. An entry is found by its key (the request as its
// handler reads it) and its token (what the handler read of the store's
// state: a count that grows with every registration), and only within its
// lifetime; the entries together hold at most a set number of bytes, the
// least recently used going first.
//
// A reply is made by one request at a time: those asking for it meanwhile
// wait for it without holding a thread, and are answered when it is made.

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ReplyCache {
public:
    using Body = std::shared_ptr<const std::string>;
    // Called with the body once it is made, or with nullptr when making it
    // failed; on the thread that made it.
    using Waiter = std::function<void(Body)>;

    ReplyCache(size_t mostBytes, std::chrono::milliseconds lifetime);

    enum class Lookup { Found, Make, Wait };
    // Found: `body` is the kept one. Wait: another request is making it,
    // and `waiter` will be called. Make: the caller makes it, then calls
    // Keep or, when it could not, Fail (a MakingReply does so).
    Lookup Find(const std::string& key, const std::string& token, Body& body, Waiter waiter);
    // Keeps `body` (one larger than a quarter of the whole is only handed
    // to those waiting) and hands it to those waiting.
    void Keep(const std::string& key, const std::string& token, Body body);
    void Fail(const std::string& key, const std::string& token);

    ReplyCache(const ReplyCache&) = delete;
    ReplyCache& operator=(const ReplyCache&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::string key;
        std::string token;
        Body body;
        Clock::time_point kept;
    };
    struct Making {
        std::string token;
        std::vector<Waiter> waiters;
    };

    std::vector<Waiter> TakeWaiters(const std::string& key, const std::string& token);
    void Drop(std::list<Entry>::iterator entry);

    const size_t mMostBytes;
    const std::chrono::milliseconds mLifetime;
    std::mutex mLock;
    std::list<Entry> mEntries;  // most recently used first
    std::map<std::string, std::list<Entry>::iterator> mByKey;
    std::map<std::string, Making> mMaking;
    size_t mBytes = 0;
};

// The making of one reply: Fail unless Keep was called, however the maker
// leaves (a store failure, an exception), so that nobody waits for ever.
class MakingReply {
public:
    MakingReply(ReplyCache& cache, std::string key, std::string token);
    ~MakingReply();
    void Keep(ReplyCache::Body body);

    MakingReply(const MakingReply&) = delete;
    MakingReply& operator=(const MakingReply&) = delete;

private:
    ReplyCache& mCache;
    std::string mKey;
    std::string mToken;
    bool mKept = false;
};
