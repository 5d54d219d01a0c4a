#pragma once
// Replies kept for a moment, so that a costly reply asked for again and
// again is made once and then sent from memory, one copy shared by every
// connection sending it. An entry is found by its key (the request as its
// handler reads it) and its token (what the handler read of the store's
// state: a count that grows with every registration), and only within its
// lifetime; the entries together hold at most a set number of bytes, the
// least recently used going first.

#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ReplyCache {
public:
    ReplyCache(size_t mostBytes, std::chrono::milliseconds lifetime);

    // The body kept for `key` with `token`, or nullptr.
    std::shared_ptr<const std::string> Find(const std::string& key, const std::string& token);
    // Keeps `body` for `key` and `token` (one larger than a quarter of the
    // whole is not kept).
    void Keep(const std::string& key, const std::string& token, std::shared_ptr<const std::string> body);

    ReplyCache(const ReplyCache&) = delete;
    ReplyCache& operator=(const ReplyCache&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::string key;
        std::string token;
        std::shared_ptr<const std::string> body;
        Clock::time_point kept;
    };

    void Drop(std::list<Entry>::iterator entry);

    const size_t mMostBytes;
    const std::chrono::milliseconds mLifetime;
    std::mutex mLock;
    std::list<Entry> mEntries;  // most recently used first
    std::map<std::string, std::list<Entry>::iterator> mByKey;
    size_t mBytes = 0;
};
