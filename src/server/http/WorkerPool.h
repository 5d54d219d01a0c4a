#pragma once
// Threads that run jobs away from the thread that reads and writes every
// connection: the service's handlers, and the reading of evidence files.
// Each job comes with the client it is for (ClientGroup: an IPv4 address
// or an IPv6 /64), and the threads are shared out between clients:
//
// - a client's jobs run in the order they came;
// - of the clients with jobs waiting, the next thread goes to the one that
//   has had the least thread time lately (each job's time, its jobs running
//   now included, fading by half every USAGE_HALF_LIFE_SECONDS), so a
//   client asking now and then goes before clients that keep the threads
//   busy, and clients alike take turns;
// - no client has more than its share of the threads at once, so a client
//   with many costly requests leaves threads for everyone else;
// - the last few threads are kept for light clients (those that have had
//   under LIGHT_CLIENT_SECONDS of thread time lately): however many clients
//   keep the others busy with costly requests, a client asking now and then
//   finds a thread free.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // `threads` run jobs; at most `sharePerClient` of them (1 to `threads`)
    // for one client at once, and the last `keptForLight` (0 to threads - 1)
    // for light clients only.
    WorkerPool(int threads, int sharePerClient, int keptForLight = 0);
    ~WorkerPool();  // finishes as Finish() does

    using Job = std::function<void()>;
    void Post(const std::string& client, Job job);
    // The jobs not yet begun, taken out of the queue: the caller drops them
    // on its own thread (what they hold may have to go on that thread).
    std::vector<Job> TakeQueued();
    // Runs every job already posted, then ends the threads.
    void Finish();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    using Clock = std::chrono::steady_clock;

    struct ClientJobs {
        std::deque<Job> queued;
        int running = 0;
        double usage = 0;  // thread seconds of jobs ended, faded to `usageAt`
        Clock::time_point usageAt;
        double runningSince = 0;  // the running jobs' starts, in seconds of the clock, added up
        double UsageAt(Clock::time_point now) const;
    };

    void Work();
    // The next job that may start now, taken out of the queue and counted
    // as running for `client` from `began`; false when none may.
    bool TakeNext(Job& job, std::string& client, Clock::time_point& began);
    void Ended(const std::string& client, Clock::time_point began);
    void ForgetQuietClients();

    const int mThreads;
    const int mShare;
    const int mKeptForLight;
    int mRunning = 0;
    std::mutex mLock;
    std::condition_variable mWake;
    // Clients with jobs queued or running, and those whose usage has not
    // yet faded away.
    std::map<std::string, ClientJobs> mClients;
    std::vector<std::string> mWaiting;  // clients with jobs queued
    size_t mPostsSinceCleanup = 0;
    bool mFinishing = false;
    std::vector<std::thread> mWorkers;
};
