#include "server/http/ReplyCache.h"

ReplyCache::ReplyCache(size_t mostBytes, std::chrono::milliseconds lifetime)
    : mMostBytes(mostBytes), mLifetime(lifetime) {}

std::shared_ptr<const std::string> ReplyCache::Find(const std::string& key, const std::string& token) {
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mByKey.find(key);
    if (found == mByKey.end()) return nullptr;
    std::list<Entry>::iterator entry = found->second;
    if (entry->token != token || Clock::now() - entry->kept > mLifetime) {
        Drop(entry);
        return nullptr;
    }
    mEntries.splice(mEntries.begin(), mEntries, entry);
    return entry->body;
}

void ReplyCache::Keep(const std::string& key, const std::string& token, std::shared_ptr<const std::string> body) {
    if (!body || body->size() > mMostBytes / 4) return;
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mByKey.find(key);
    if (found != mByKey.end()) Drop(found->second);
    while (!mEntries.empty() && mBytes + body->size() > mMostBytes) Drop(std::prev(mEntries.end()));
    mBytes += body->size();
    mEntries.push_front({key, token, std::move(body), Clock::now()});
    mByKey[key] = mEntries.begin();
}

void ReplyCache::Drop(std::list<Entry>::iterator entry) {
    mBytes -= entry->body->size();
    mByKey.erase(entry->key);
    mEntries.erase(entry);
}
