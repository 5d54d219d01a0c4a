// The parts that share the service out between clients: who a client is
// (ClientGroup), the workers' turns (WorkerPool) and the replies made once
// for many (ReplyCache).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http/ClientGroup.h"
#include "server/http/ReplyCache.h"
#include "server/http/WorkerPool.h"

namespace {

using namespace std::chrono_literals;

// Jobs that run until let go, counting how many of each client run at once.
class HeldJobs {
public:
    // The returned job captures this object by pointer, so a HeldJobs has to outlive the pool that
    // runs its jobs. The tests declare it before the pool for that reason: locals are destroyed in
    // reverse order.
    WorkerPool::Job Job(const std::string& client) {
        return [this, client] {
            std::unique_lock<std::mutex> lock(mLock);
            // The reference stays valid while other jobs add their own clients during the wait
            // below, because a std::map does not move its elements on insertion.
            int& running = mRunning[client];
            running++;
            mMostAtOnce[client] = std::max(mMostAtOnce[client], running);
            mOrder.push_back(client);
            mChanged.notify_all();
            // Waiting releases mLock, so further jobs can begin and the test can read the counts
            // meanwhile. A job that starts after LetGo finds the flag set and runs straight
            // through.
            mChanged.wait(lock, [this] { return mLetGo; });
            running--;
        };
    }
    // Waits until `count` jobs have begun.
    bool Begun(size_t count) {
        // Counts starts, not jobs still running, since mOrder does not shrink. After ten seconds
        // it gives false, so a pool that starts too few jobs fails the test instead of hanging it.
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, 10s, [&] { return mOrder.size() >= count; });
    }
    // The flag is not set back, so one call frees the held jobs and those still queued. It has to
    // come before the pool's Finish, as a held job cannot end without it.
    void LetGo() {
        std::lock_guard<std::mutex> lock(mLock);
        mLetGo = true;
        mChanged.notify_all();
    }
    int MostAtOnce(const std::string& client) {
        std::lock_guard<std::mutex> lock(mLock);
        return mMostAtOnce[client];
    }
    std::vector<std::string> Order() {
        std::lock_guard<std::mutex> lock(mLock);
        return mOrder;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::map<std::string, int> mRunning, mMostAtOnce;
    std::vector<std::string> mOrder;
    bool mLetGo = false;
};

}  // namespace

TEST(ClientGroup, AnIpv6ClientIsItsSlash64) {
    struct Case {
        const char* address;
        const char* group;
    };
    // An IPv4 address stands for itself, also when written as an IPv4-mapped IPv6 one. Other IPv6
    // addresses keep their first four groups, so 1:2::9 and 1:2:3:4:5:6 under 2001:db8 fall
    // together while 1:3::9 is another client.
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::9", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientGroup(boost::asio::ip::make_address(c.address)), c.group) << c.address;
}

TEST(WorkerPool, AClientHasNoMoreThanItsShareAndAnotherGetsAThreadAtOnce) {
    HeldJobs jobs;
    WorkerPool pool(4, 2);
    for (int i = 0; i < 6; i++) pool.Post("a", jobs.Job("a"));
    // Waiting for both jobs of "a" before posting "b" fixes the order of starts that is compared
    // below.
    ASSERT_TRUE(jobs.Begun(2));
    pool.Post("b", jobs.Job("b"));
    ASSERT_TRUE(jobs.Begun(3));
    std::this_thread::sleep_for(50ms);  // a third job of "a" would have begun by now
    EXPECT_EQ(jobs.Order(), (std::vector<std::string>{"a", "a", "b"}));
    // The four queued jobs of "a" now run through as well, which makes seven starts in all; the
    // share of two must hold during that rush too.
    jobs.LetGo();
    pool.Finish();
    EXPECT_EQ(jobs.MostAtOnce("a"), 2);
    EXPECT_EQ(jobs.Order().size(), 7u);
}

TEST(WorkerPool, TheLeastServedClientGoesFirst) {
    std::mutex lock;
    std::vector<std::string> order;
    auto job = [&](const std::string& client, std::chrono::milliseconds takes) {
        // The client and duration are copied because the parameters are gone when the job runs.
        // The lock and the list are taken by reference and are declared before the pool, so they
        // outlive its thread.
        return [&, client, takes] {
            std::this_thread::sleep_for(takes);
            std::lock_guard<std::mutex> guard(lock);
            order.push_back(client);
        };
    };
    // With a single thread, the order in which jobs finish is the order in which the pool picked
    // them.
    WorkerPool pool(1, 1);
    pool.Post("busy", job("busy", 200ms));
    std::this_thread::sleep_for(20ms);  // it runs: "busy" has had thread time
    // These three and the quiet job queue up while the 200 ms job still holds the thread. At its
    // end "busy" has thread time against it and "quiet" has none, so "quiet" goes first although
    // posted last.
    for (int i = 0; i < 3; i++) pool.Post("busy", job("busy", 1ms));
    pool.Post("quiet", job("quiet", 1ms));
    pool.Finish();
    EXPECT_EQ(order, (std::vector<std::string>{"busy", "quiet", "busy", "busy", "busy"}));
}

TEST(WorkerPool, TheLastThreadsAreKeptForLightClients) {
    HeldJobs held;
    // Two threads, a share of two, and one thread kept back: a heavy client gets one thread here
    // although its share would allow both.
    WorkerPool pool(2, 2, 1);
    // A plain job rather than a held one, so it does not show up in held.Order(), and the lists
    // below start with the next heavy job.
    pool.Post("heavy", [] { std::this_thread::sleep_for(1100ms); });  // over a second of thread time
    std::this_thread::sleep_for(1200ms);
    pool.Post("heavy", held.Job("heavy"));
    pool.Post("heavy", held.Job("heavy"));
    ASSERT_TRUE(held.Begun(1));
    std::this_thread::sleep_for(50ms);  // the second would have begun by now
    pool.Post("light", held.Job("light"));
    ASSERT_TRUE(held.Begun(2));
    EXPECT_EQ(held.Order(), (std::vector<std::string>{"heavy", "light"}));
    held.LetGo();
    pool.Finish();
    EXPECT_EQ(held.Order().size(), 3u);
}

TEST(WorkerPool, JobsNotBegunAreTakenOutAndTheRunningFinish) {
    HeldJobs held;
    WorkerPool pool(1, 1);
    std::atomic<int> ran{0};
    pool.Post("a", held.Job("a"));
    ASSERT_TRUE(held.Begun(1));
    for (int i = 0; i < 5; i++) pool.Post("b", [&] { ran++; });
    // The one thread is held by "a", so the five jobs of "b" are all still queued. They are handed
    // back to the caller unrun, which is why the counter stays at 0.
    std::vector<WorkerPool::Job> taken = pool.TakeQueued();
    held.LetGo();
    pool.Finish();
    EXPECT_EQ(taken.size(), 5u);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(held.Order().size(), 1u);
}

TEST(ReplyCache, OneMakesAndTheOthersWaitForIt) {
    ReplyCache cache(1 << 20, 10s);
    ReplyCache::Body body;
    std::vector<std::string> got;
    // A waiter is called with a null body when the making failed; the list then shows "failed".
    auto waiter = [&](ReplyCache::Body made) { got.push_back(made ? *made : "failed"); };
    EXPECT_EQ(cache.Find("page", "5", body, waiter), ReplyCache::Lookup::Make);
    EXPECT_EQ(cache.Find("page", "5", body, waiter), ReplyCache::Lookup::Wait);
    EXPECT_EQ(cache.Find("page", "6", body, waiter), ReplyCache::Lookup::Make) << "made for another state";
    // Two callers asked for state "5", yet one "made" arrives: the first was told to make the
    // reply and its waiter is not called. The maker of "6" is not answered by this either.
    cache.Keep("page", "5", std::make_shared<const std::string>("made"));
    EXPECT_EQ(got, (std::vector<std::string>{"made"}));
    ASSERT_EQ(cache.Find("page", "5", body, waiter), ReplyCache::Lookup::Found);
    EXPECT_EQ(*body, "made");
    EXPECT_EQ(cache.Find("page", "7", body, waiter), ReplyCache::Lookup::Make) << "the store moved on";
}

TEST(ReplyCache, AMakerThatLeavesWithoutKeepingLetsTheWaitersGo) {
    ReplyCache cache(1 << 20, 10s);
    ReplyCache::Body body;
    std::vector<std::string> got;
    auto waiter = [&](ReplyCache::Body made) { got.push_back(made ? *made : "failed"); };
    ASSERT_EQ(cache.Find("page", "1", body, waiter), ReplyCache::Lookup::Make);
    {
        // Leaving the scope without a Keep ends the making, and the waiter gets a null body. The
        // page is then free to be made again, instead of later callers waiting for a maker that
        // has gone.
        MakingReply making(cache, "page", "1");
        ASSERT_EQ(cache.Find("page", "1", body, waiter), ReplyCache::Lookup::Wait);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(cache.Find("page", "1", body, waiter), ReplyCache::Lookup::Make);
}

TEST(ReplyCache, KeptWithinItsBytesAndItsLifetime) {
    auto text = [](size_t bytes) { return std::make_shared<const std::string>(bytes, 'x'); };
    ReplyCache::Body body;
    auto none = [](ReplyCache::Body) {};
    // Four bodies of 250 bytes fill the 1000 exactly, so the fifth has to push one out.
    ReplyCache small(1000, 10s);
    for (const char* key : {"a", "b", "c", "d"}) {
        small.Find(key, "1", body, none);
        small.Keep(key, "1", text(250));
    }
    small.Find("a", "1", body, none);  // "a" used: "b" is now the least recent
    small.Keep("e", "1", text(250));
    EXPECT_EQ(small.Find("b", "1", body, none), ReplyCache::Lookup::Make);
    EXPECT_EQ(small.Find("a", "1", body, none), ReplyCache::Lookup::Found);
    // A quarter of 1000 is 250, so 251 is one byte too many, while the bodies of 250 above were
    // kept.
    small.Keep("big", "1", text(251));
    EXPECT_EQ(small.Find("big", "1", body, none), ReplyCache::Lookup::Make) << "over a quarter: not kept";

    // With a lifetime of zero the reply is stale as soon as the clock moves; the sleep makes sure
    // that it has.
    ReplyCache brief(1000, 0ms);
    brief.Find("a", "1", body, none);
    brief.Keep("a", "1", text(10));
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(brief.Find("a", "1", body, none), ReplyCache::Lookup::Make);
}
