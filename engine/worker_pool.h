// A small team of worker threads for the heavy loops of one decomposition.
//
// A pool is created by the function that needs it (one factorization, one
// resynthesis) and destroyed before that function returns: there is no
// process-wide pool, so two engines factorizing at once each have their own
// team, and no thread outlives the call that made it.
//
// Threading contract:
//  - The thread that creates the pool is worker 0 and is the only thread that
//    may call worker_pool_run and worker_pool_destroy.
//  - worker_pool_run hands the tasks 0 .. numTasks-1 out to the team (the
//    caller included) and returns once every task has finished; the writes a
//    task made are visible to the caller afterwards.
//  - Which worker runs which task is not fixed. Code that needs reproducible
//    results must make each task's output depend on its task index only
//    (every kernel of the decomposition does), never on the worker index; the
//    worker index is meant for picking per-worker scratch memory.
//  - Idle workers sleep on a condition variable; nothing spins. Workers run
//    at the normal time-sharing priority whatever the creating thread's
//    scheduling is, so they never compete with a real-time audio thread.
#pragma once

struct WorkerPool;

using WorkerTask = void (*) (void* context, int task, int worker);

// The number of threads that suits this machine: its hardware threads, at
// least 1.
int worker_pool_default_threads();

// A pool of `threads` workers (the caller counts as one; values below 1 mean
// 1). When the system refuses some threads the pool runs with the ones it
// got. Returns nullptr only when memory runs out; a null pool is still valid
// for worker_pool_run (everything then runs on the caller).
WorkerPool* worker_pool_create (int threads);

// Wakes the workers to leave, joins them and releases the pool. Null is fine.
void worker_pool_destroy (WorkerPool* pool);

// Workers actually running, the caller included (1 for a null pool).
int worker_pool_size (const WorkerPool* pool);

// Runs task(context, t, worker) for every t in 0 .. numTasks-1 and waits for
// all of them; worker lies in 0 .. worker_pool_size-1.
void worker_pool_run (WorkerPool* pool, int numTasks, WorkerTask task, void* context);

// Convenience over worker_pool_run for a callable f(task, worker).
template <typename Fn>
void worker_pool_for (WorkerPool* pool, int numTasks, Fn& fn)
{
    worker_pool_run (
        pool, numTasks,
        [] (void* context, int task, int worker) { (*static_cast<Fn*> (context)) (task, worker); },
        &fn);
}
