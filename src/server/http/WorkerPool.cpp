#include "server/http/WorkerPool.h"

#include <algorithm>
#include <cmath>

namespace {

// How fast a client's past thread time stops counting against it.
const double USAGE_HALF_LIFE_SECONDS = 10;
// Quiet clients are forgotten, every so many posts, once their usage has
// faded below this.
const size_t POSTS_BETWEEN_CLEANUPS = 1024;
const double FORGOTTEN_USAGE_SECONDS = 0.001;
// A client under this much faded thread time is light: one asking for a
// page now and then stays far below it, one that keeps a thread busy
// passes it within seconds.
const double LIGHT_CLIENT_SECONDS = 1.0;

double Seconds(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

}  // namespace

double WorkerPool::ClientJobs::UsageAt(Clock::time_point now) const {
    double seconds = std::chrono::duration<double>(now - usageAt).count();
    return usage * std::exp2(-seconds / USAGE_HALF_LIFE_SECONDS) + running * Seconds(now) - runningSince;
}

WorkerPool::WorkerPool(int threads, int sharePerClient, int keptForLight)
    : mThreads(threads),
      mShare(std::max(1, std::min(sharePerClient, threads))),
      mKeptForLight(std::max(0, std::min(keptForLight, threads - 1))) {
    for (int i = 0; i < threads; i++) mWorkers.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() { Finish(); }

void WorkerPool::Post(const std::string& client, Job job) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (++mPostsSinceCleanup >= POSTS_BETWEEN_CLEANUPS) ForgetQuietClients();
        ClientJobs& jobs = mClients[client];
        if (jobs.queued.empty()) mWaiting.push_back(client);
        jobs.queued.push_back(std::move(job));
    }
    mWake.notify_one();
}

std::vector<WorkerPool::Job> WorkerPool::TakeQueued() {
    std::vector<Job> taken;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (const std::string& client : mWaiting) {
            for (Job& job : mClients[client].queued) taken.push_back(std::move(job));
            mClients[client].queued.clear();
        }
        mWaiting.clear();
    }
    mWake.notify_all();
    return taken;
}

void WorkerPool::Finish() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mFinishing = true;
    }
    mWake.notify_all();
    for (std::thread& thread : mWorkers) {
        if (thread.joinable()) thread.join();
    }
}

bool WorkerPool::TakeNext(Job& job, std::string& client, Clock::time_point& began) {
    Clock::time_point now = Clock::now();
    auto chosen = mWaiting.end();
    double least = 0;
    bool onlyLight = mRunning >= mThreads - mKeptForLight;
    // mWaiting is in the order clients began to wait: the first of equals wins.
    for (auto waiting = mWaiting.begin(); waiting != mWaiting.end(); ++waiting) {
        const ClientJobs& jobs = mClients[*waiting];
        if (jobs.running >= mShare) continue;
        double usage = jobs.UsageAt(now);
        if (onlyLight && usage >= LIGHT_CLIENT_SECONDS) continue;
        if (chosen == mWaiting.end() || usage < least) {
            chosen = waiting;
            least = usage;
        }
    }
    if (chosen == mWaiting.end()) return false;
    client = *chosen;
    ClientJobs& jobs = mClients[client];
    job = std::move(jobs.queued.front());
    jobs.queued.pop_front();
    jobs.running++;
    jobs.runningSince += Seconds(now);
    began = now;
    mRunning++;
    mWaiting.erase(chosen);
    if (!jobs.queued.empty()) mWaiting.push_back(client);
    return true;
}

void WorkerPool::Ended(const std::string& client, Clock::time_point began) {
    Clock::time_point now = Clock::now();
    ClientJobs& jobs = mClients[client];
    double faded = jobs.UsageAt(now) - (jobs.running * Seconds(now) - jobs.runningSince);
    jobs.running--;
    jobs.runningSince -= Seconds(began);
    mRunning--;
    jobs.usage = faded + std::chrono::duration<double>(now - began).count();
    jobs.usageAt = now;
}

void WorkerPool::ForgetQuietClients() {
    mPostsSinceCleanup = 0;
    Clock::time_point now = Clock::now();
    for (auto client = mClients.begin(); client != mClients.end();) {
        const ClientJobs& jobs = client->second;
        bool quiet = jobs.queued.empty() && jobs.running == 0 && jobs.UsageAt(now) < FORGOTTEN_USAGE_SECONDS;
        client = quiet ? mClients.erase(client) : std::next(client);
    }
}

void WorkerPool::Work() {
    std::unique_lock<std::mutex> guard(mLock);
    for (;;) {
        Job job;
        std::string client;
        Clock::time_point began;
        mWake.wait(guard, [&] { return TakeNext(job, client, began) || (mFinishing && mWaiting.empty()); });
        if (!job) return;
        guard.unlock();
        job();
        job = nullptr;  // what the job held goes before the next one begins
        guard.lock();
        Ended(client, began);
        // A client below its share again may let a waiting thread go; when
        // finishing, the last job's end lets every thread go.
        if (!mWaiting.empty() || mFinishing) mWake.notify_all();
    }
}
