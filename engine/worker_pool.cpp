#include "worker_pool.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// More threads than this never pays off for the loops of one decomposition.
constexpr int kMaxThreads = 64;
}

struct WorkerPool
{
    pthread_mutex_t mutex;
    pthread_cond_t wake;      // workers wait here for a new run or the end
    pthread_cond_t finished;  // the caller waits here for the last task

    pthread_t* threads = nullptr;
    int numWorkers = 0;       // threads started, the caller not counted

    // Guarded by mutex.
    uint32_t generation = 0;  // bumped for every run
    bool quit = false;
    WorkerTask task = nullptr;
    void* context = nullptr;
    int numTasks = 0;

    // The run's generation in the high half, the next task to hand out in
    // the low half: a worker that wakes up late, after its run is over and
    // maybe another has begun, cannot claim a task of the wrong run.
    std::atomic<uint64_t> claim { 0 };
    std::atomic<int> completed { 0 };
};

namespace
{
struct WorkerStart
{
    WorkerPool* pool;
    int index;
};

// Claims and runs tasks of run `generation` until none is left.
void run_tasks (WorkerPool* pool, uint32_t generation, WorkerTask task, void* context, int numTasks, int worker)
{
    for (;;)
    {
        uint64_t current = pool->claim.load (std::memory_order_relaxed);
        int index;
        for (;;)
        {
            if (static_cast<uint32_t> (current >> 32) != generation)
                return;
            index = static_cast<int> (current & 0xffffffffu);
            if (index >= numTasks)
                return;
            if (pool->claim.compare_exchange_weak (current, current + 1, std::memory_order_relaxed))
                break;
        }
        task (context, index, worker);
        // The last task to finish wakes the caller. Taking the mutex orders
        // this with the caller's check, so the wake-up cannot be lost.
        if (pool->completed.fetch_add (1, std::memory_order_acq_rel) + 1 == numTasks)
        {
            pthread_mutex_lock (&pool->mutex);
            pthread_cond_signal (&pool->finished);
            pthread_mutex_unlock (&pool->mutex);
        }
    }
}

void* worker_main (void* argument)
{
    auto* start = static_cast<WorkerStart*> (argument);
    WorkerPool* pool = start->pool;
    const int index = start->index;
    std::free (start);

    // Every worker is started before the pool's first run, at generation 0;
    // a worker that reaches this point late must still look at that run.
    uint32_t seen = 0;
    pthread_mutex_lock (&pool->mutex);
    for (;;)
    {
        while (! pool->quit && pool->generation == seen)
            pthread_cond_wait (&pool->wake, &pool->mutex);
        if (pool->quit)
            break;
        seen = pool->generation;
        WorkerTask task = pool->task;
        void* context = pool->context;
        const int numTasks = pool->numTasks;
        pthread_mutex_unlock (&pool->mutex);

        run_tasks (pool, seen, task, context, numTasks, index);

        pthread_mutex_lock (&pool->mutex);
    }
    pthread_mutex_unlock (&pool->mutex);
    return nullptr;
}
} // namespace

int worker_pool_default_threads()
{
    const unsigned n = std::thread::hardware_concurrency();
    if (n < 1)
        return 1;
    return n > static_cast<unsigned> (kMaxThreads) ? kMaxThreads : static_cast<int> (n);
}

WorkerPool* worker_pool_create (int threads)
{
    if (threads < 1)
        threads = 1;
    if (threads > kMaxThreads)
        threads = kMaxThreads;

    auto* pool = new (std::nothrow) WorkerPool;
    if (pool == nullptr)
        return nullptr;
    pthread_mutex_init (&pool->mutex, nullptr);
    pthread_cond_init (&pool->wake, nullptr);
    pthread_cond_init (&pool->finished, nullptr);

    const int wanted = threads - 1;
    if (wanted > 0)
        pool->threads = static_cast<pthread_t*> (std::calloc (static_cast<size_t> (wanted), sizeof (pthread_t)));
    if (pool->threads == nullptr)
        return pool;

    // Normal time-sharing priority, never inherited: the creating thread may
    // have been given a real-time policy by its host.
    pthread_attr_t attr;
    const bool attrMade = pthread_attr_init (&attr) == 0;
    bool haveAttr = attrMade;
    if (haveAttr)
    {
        sched_param param {};
        param.sched_priority = 0;
        haveAttr = pthread_attr_setinheritsched (&attr, PTHREAD_EXPLICIT_SCHED) == 0
                   && pthread_attr_setschedpolicy (&attr, SCHED_OTHER) == 0
                   && pthread_attr_setschedparam (&attr, &param) == 0;
    }

    for (int i = 0; i < wanted; ++i)
    {
        auto* start = static_cast<WorkerStart*> (std::malloc (sizeof (WorkerStart)));
        if (start == nullptr)
            break;
        start->pool = pool;
        start->index = i + 1;
        // Without the attributes a worker could inherit a real-time policy,
        // so a pool that cannot set them runs on the caller alone.
        const int rc = haveAttr ? pthread_create (&pool->threads[i], &attr, worker_main, start) : -1;
        if (rc != 0)
        {
            std::free (start);
            break;
        }
        pool->numWorkers = i + 1;
    }
    if (attrMade)
        pthread_attr_destroy (&attr);
    return pool;
}

void worker_pool_destroy (WorkerPool* pool)
{
    if (pool == nullptr)
        return;
    pthread_mutex_lock (&pool->mutex);
    pool->quit = true;
    pthread_cond_broadcast (&pool->wake);
    pthread_mutex_unlock (&pool->mutex);
    for (int i = 0; i < pool->numWorkers; ++i)
        pthread_join (pool->threads[i], nullptr);
    std::free (pool->threads);
    pthread_cond_destroy (&pool->finished);
    pthread_cond_destroy (&pool->wake);
    pthread_mutex_destroy (&pool->mutex);
    delete pool;
}

int worker_pool_size (const WorkerPool* pool)
{
    return pool != nullptr ? pool->numWorkers + 1 : 1;
}

void worker_pool_run (WorkerPool* pool, int numTasks, WorkerTask task, void* context)
{
    if (numTasks <= 0)
        return;
    if (pool == nullptr || pool->numWorkers == 0 || numTasks == 1)
    {
        for (int t = 0; t < numTasks; ++t)
            task (context, t, 0);
        return;
    }

    pthread_mutex_lock (&pool->mutex);
    const uint32_t generation = ++pool->generation;
    pool->task = task;
    pool->context = context;
    pool->numTasks = numTasks;
    pool->completed.store (0, std::memory_order_relaxed);
    pool->claim.store (static_cast<uint64_t> (generation) << 32, std::memory_order_release);
    pthread_cond_broadcast (&pool->wake);
    pthread_mutex_unlock (&pool->mutex);

    run_tasks (pool, generation, task, context, numTasks, 0);

    // Only the tasks count: a worker that has not woken up yet will find
    // nothing left of this run and go back to sleep.
    pthread_mutex_lock (&pool->mutex);
    while (pool->completed.load (std::memory_order_acquire) < numTasks)
        pthread_cond_wait (&pool->finished, &pool->mutex);
    pthread_mutex_unlock (&pool->mutex);
}
