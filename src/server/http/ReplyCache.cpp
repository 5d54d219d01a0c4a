/*
 * Keeps recent reply bodies within a byte budget and lets callers wanting the same key and token
 * share one making. Find returns a kept body, tells the caller to make it, or queues its waiter;
 * Keep or Fail then settles those waiters. MakingReply calls Fail on destruction unless its Keep
 * was called. One mutex guards the tables, and waiters run after it is released.
 */
#include "server/http/ReplyCache.h"

ReplyCache::ReplyCache(size_t mostBytes, std::chrono::milliseconds lifetime)
    : mMostBytes(mostBytes), mLifetime(lifetime) {}

ReplyCache::Lookup ReplyCache::Find(const std::string& key, const std::string& token, Body& body, Waiter waiter) {
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mByKey.find(key);
    if (found != mByKey.end()) {
        std::list<Entry>::iterator entry = found->second;
        if (entry->token == token && Clock::now() - entry->kept <= mLifetime) {
            // Splicing moves the entry to the front without invalidating the iterator in mByKey.
            // Its time stays that of Keep, so use does not prolong its life.
            mEntries.splice(mEntries.begin(), mEntries, entry);
            body = entry->body;
            return Lookup::Found;
        }
        Drop(entry);
    }
    auto making = mMaking.find(key);
    if (making == mMaking.end()) {
        // Later callers with this token wait on this record until Keep or Fail removes it.
        mMaking[key].token = token;
        return Lookup::Make;
    }
    // Made for another state of the store: this one makes its own.
    if (making->second.token != token) return Lookup::Make;
    making->second.waiters.push_back(std::move(waiter));
    return Lookup::Wait;
}

void ReplyCache::Keep(const std::string& key, const std::string& token, Body body) {
    std::vector<Waiter> waiters;
    {
        std::lock_guard<std::mutex> guard(mLock);
        waiters = TakeWaiters(key, token);
        // With a budget of 1000 bytes, a body of 250 is kept; one of 251 only goes to the waiters.
        if (body && body->size() <= mMostBytes / 4) {
            auto found = mByKey.find(key);
            if (found != mByKey.end()) Drop(found->second);
            while (!mEntries.empty() && mBytes + body->size() > mMostBytes) Drop(std::prev(mEntries.end()));
            mBytes += body->size();
            mEntries.push_front({key, token, body, Clock::now()});
            mByKey[key] = mEntries.begin();
        }
    }
    // Outside the lock, so a waiter may call the cache again without deadlock.
    for (Waiter& waiter : waiters) waiter(body);
}

void ReplyCache::Fail(const std::string& key, const std::string& token) {
    std::vector<Waiter> waiters;
    {
        std::lock_guard<std::mutex> guard(mLock);
        waiters = TakeWaiters(key, token);
    }
    for (Waiter& waiter : waiters) waiter(nullptr);
}

std::vector<ReplyCache::Waiter> ReplyCache::TakeWaiters(const std::string& key, const std::string& token) {
    std::vector<Waiter> waiters;
    auto making = mMaking.find(key);
    // A maker with another token must not take these waiters.
    if (making == mMaking.end() || making->second.token != token) return waiters;
    waiters = std::move(making->second.waiters);
    mMaking.erase(making);
    return waiters;
}

void ReplyCache::Drop(std::list<Entry>::iterator entry) {
    mBytes -= entry->body->size();
    // The key lives in the entry, so the list node goes last.
    mByKey.erase(entry->key);
    mEntries.erase(entry);
}

MakingReply::MakingReply(ReplyCache& cache, std::string key, std::string token)
    : mCache(cache), mKey(std::move(key)), mToken(std::move(token)) {}

MakingReply::~MakingReply() {
    if (!mKept) mCache.Fail(mKey, mToken);
}

void MakingReply::Keep(ReplyCache::Body body) {
    mKept = true;
    mCache.Keep(mKey, mToken, std::move(body));
}
