#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
// Threads of this process, from the kernel's own list.
int process_thread_count()
{
    DIR* dir = opendir ("/proc/self/task");
    if (dir == nullptr)
        return -1;
    int n = 0;
    while (dirent* entry = readdir (dir))
        if (entry->d_name[0] != '.')
            ++n;
    closedir (dir);
    return n;
}
} // namespace

// Every task runs exactly once per run, on a worker index inside the pool,
// whatever the relation between tasks and threads; a null pool runs
// everything on the caller.
TEST (WorkerPool, RunsEveryTaskExactlyOnce)
{
    struct Case
    {
        int threads;
        int tasks;
    };
    const Case cases[] = { { 1, 5 }, { 2, 1 }, { 3, 2 }, { 4, 4 }, { 8, 97 }, { 8, 0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.threads << " threads, " << c.tasks << " tasks");
        WorkerPool* pool = worker_pool_create (c.threads);
        ASSERT_NE (pool, nullptr);
        EXPECT_EQ (worker_pool_size (pool), c.threads);
        for (int repeat = 0; repeat < 50; ++repeat)
        {
            std::vector<std::atomic<int>> runs (static_cast<size_t> (c.tasks));
            std::atomic<bool> workerInRange { true };
            auto task = [&] (int t, int worker) {
                runs[static_cast<size_t> (t)].fetch_add (1);
                if (worker < 0 || worker >= c.threads)
                    workerInRange = false;
            };
            worker_pool_for (pool, c.tasks, task);
            for (int t = 0; t < c.tasks; ++t)
                ASSERT_EQ (runs[static_cast<size_t> (t)].load(), 1) << "task " << t;
            ASSERT_TRUE (workerInRange.load());
        }
        worker_pool_destroy (pool);
    }

    int count = 0;
    auto task = [&] (int, int worker) { count += worker == 0 ? 1 : 1000; };
    worker_pool_for (nullptr, 7, task);
    EXPECT_EQ (count, 7);
    EXPECT_EQ (worker_pool_size (nullptr), 1);
    EXPECT_GE (worker_pool_default_threads(), 1);
}

// The writes of every task are visible to the caller when the run returns,
// so results can be read without any further synchronisation.
TEST (WorkerPool, TaskResultsAreVisibleAfterTheRun)
{
    WorkerPool* pool = worker_pool_create (6);
    std::vector<long> out (1000, 0);
    for (int round = 1; round <= 20; ++round)
    {
        auto task = [&] (int t, int) { out[static_cast<size_t> (t)] += round * t; };
        worker_pool_for (pool, 1000, task);
    }
    worker_pool_destroy (pool);
    for (int t = 0; t < 1000; ++t)
        ASSERT_EQ (out[static_cast<size_t> (t)], 210L * t);
}

// No thread outlives its pool, and two pools used at once from two threads
// (two plug-in instances factorizing together) do not disturb each other.
TEST (WorkerPool, PoolsAreIndependentAndLeaveNoThreadBehind)
{
    // A first pool made and destroyed on another thread, so that any helper
    // thread the run-time starts with the process's first threads (the
    // ThreadSanitizer's own, for one) is counted in before.
    std::thread ([] { worker_pool_destroy (worker_pool_create (2)); }).join();
    const int before = process_thread_count();
    ASSERT_GT (before, 0);

    auto user = [] (long* result) {
        WorkerPool* pool = worker_pool_create (4);
        std::vector<long> partial (64, 0);
        for (int round = 0; round < 200; ++round)
        {
            auto task = [&] (int t, int) { partial[static_cast<size_t> (t)] += t + round; };
            worker_pool_for (pool, 64, task);
        }
        worker_pool_destroy (pool);
        long sum = 0;
        for (long p : partial)
            sum += p;
        *result = sum;
    };
    long a = 0, b = 0;
    std::thread first (user, &a);
    std::thread second (user, &b);
    first.join();
    second.join();

    const long expected = 200L * (63 * 64 / 2) + 64L * (199 * 200 / 2);
    EXPECT_EQ (a, expected);
    EXPECT_EQ (b, expected);
    EXPECT_EQ (process_thread_count(), before);
}

// Workers run at the normal time-sharing priority even when the thread that
// made the pool has a real-time one, as a host's audio or worker thread may:
// they must never take the processor from the audio thread.
TEST (WorkerPool, WorkersNeverInheritARealTimePolicy)
{
    std::atomic<int> otherPolicies { 0 };
    std::atomic<bool> ranRealTime { false };
    std::thread maker ([&] {
        sched_param param {};
        param.sched_priority = 1;
        if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) != 0)
            return; // not allowed here
        ranRealTime = true;
        WorkerPool* pool = worker_pool_create (4);
        auto task = [&] (int, int worker) {
            if (worker == 0)
                return; // the caller keeps its own policy
            int policy = -1;
            sched_param p {};
            pthread_getschedparam (pthread_self(), &policy, &p);
            if (policy != SCHED_OTHER)
                ++otherPolicies;
        };
        for (int round = 0; round < 20; ++round)
            worker_pool_for (pool, 64, task);
        worker_pool_destroy (pool);
    });
    maker.join();
    if (! ranRealTime)
        GTEST_SKIP() << "no permission for a real-time thread here";
    EXPECT_EQ (otherPolicies.load(), 0);
}

// Between two runs the workers sleep: the processor time each worker uses
// from the end of its last task in one run to the start of its first task in
// the next, a tenth of a second later, is only what waking up costs.
TEST (WorkerPool, IdleWorkersUseNoProcessorTime)
{
    constexpr int kThreads = 4;
    auto thread_cpu_seconds = [] {
        timespec ts {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double> (ts.tv_sec) + 1e-9 * static_cast<double> (ts.tv_nsec);
    };
    std::vector<double> lastEnd (kThreads, -1.0), firstStart (kThreads, -1.0);

    WorkerPool* pool = worker_pool_create (kThreads);
    auto before = [&] (int, int worker) {
        std::this_thread::sleep_for (std::chrono::milliseconds (2)); // lets every worker take some tasks
        lastEnd[static_cast<size_t> (worker)] = thread_cpu_seconds();
    };
    worker_pool_for (pool, 8 * kThreads, before);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    auto after = [&] (int, int worker) {
        double& first = firstStart[static_cast<size_t> (worker)];
        if (first < 0.0)
            first = thread_cpu_seconds();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    };
    worker_pool_for (pool, 8 * kThreads, after);
    worker_pool_destroy (pool);

    int compared = 0;
    for (int w = 1; w < kThreads; ++w)
        if (lastEnd[static_cast<size_t> (w)] >= 0.0 && firstStart[static_cast<size_t> (w)] >= 0.0)
        {
            ++compared;
            EXPECT_LT (firstStart[static_cast<size_t> (w)] - lastEnd[static_cast<size_t> (w)], 0.01) << "worker " << w;
        }
    EXPECT_GT (compared, 0);
}
