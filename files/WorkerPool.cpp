/*
 * Spreads the jobs of a batch over the calling thread and shared workers. run() keeps the Batch on
 * its own stack, queues a pointer to it and takes jobs itself, while workerLoop() lets idle
 * threads join the front batch. Job indices come from an atomic counter, so the lock covers the
 * queue and the helper counts but is not held while jobs run.
 */
#include "files/WorkerPool.h"

#include <algorithm>
#include <atomic>

struct WorkerPool::Batch
{
    const std::function<void (int)>* job = nullptr;
    int numJobs = 0;
    int helpersWanted = 0;
    int helpersActive = 0;            // under the pool's lock
    std::atomic<int> next { 0 };
    std::condition_variable helpersDone;
};

WorkerPool::WorkerPool()
    : parallelism (std::clamp ((int) std::thread::hardware_concurrency(), 1, maxParallelism))
{
}

WorkerPool::~WorkerPool()
{
    {
        // Set under the lock, so a worker cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard<std::mutex> sl (lock);
        quit = true;
    }

    wake.notify_all();

    for (auto& t : threads)
        t.join();
}

WorkerPool& WorkerPool::getShared()
{
    // Joined when the plug-in is unloaded: no worker may outlive the code it runs.
    static WorkerPool pool;
    return pool;
}

void WorkerPool::setParallelism (int threadsWanted)
{
    const std::lock_guard<std::mutex> sl (lock);
    parallelism = std::clamp (threadsWanted, 1, maxParallelism);
}

int WorkerPool::getParallelism() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return parallelism;
}

void WorkerPool::work (Batch& batch)
{
    for (int i = batch.next++; i < batch.numJobs; i = batch.next++)
        (*batch.job) (i);
}

void WorkerPool::run (int numJobs, const std::function<void (int)>& job)
{
    if (numJobs <= 0)
        return;

    Batch batch;
    batch.job = &job;
    batch.numJobs = numJobs;

    {
        const std::lock_guard<std::mutex> sl (lock);
        // The caller is one of the threads: parallelism 4 and 10 jobs want 3 helpers, a single job
        // wants none.
        batch.helpersWanted = std::min (parallelism, numJobs) - 1;

        if (batch.helpersWanted > 0)
        {
            // Workers are shared: a second batch running at the same time uses those there are.
            const auto target = (size_t) std::min (maxParallelism - 1, std::max (batch.helpersWanted, (int) threads.size()));

            while (threads.size() < target)
                threads.emplace_back ([this] { workerLoop(); });

            queue.push_back (&batch);
        }
    }

    if (batch.helpersWanted > 0)
        wake.notify_all();

    work (batch);

    std::unique_lock<std::mutex> sl (lock);
    // Unqueued first so that no further worker joins; those already inside still use this stack
    // frame and must leave before it goes.
    queue.erase (std::remove (queue.begin(), queue.end(), &batch), queue.end());
    batch.helpersDone.wait (sl, [&] { return batch.helpersActive == 0; });
}

void WorkerPool::workerLoop()
{
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        wake.wait (sl, [this] { return quit || ! queue.empty(); });

        if (quit)
            return;

        auto* batch = queue.front();

        if (batch->helpersActive >= batch->helpersWanted || batch->next.load() >= batch->numJobs)
        {
            // Fully staffed or all handed out: the next batch, if any, is served.
            queue.pop_front();
            continue;
        }

        ++batch->helpersActive;
        sl.unlock();
        work (*batch);
        sl.lock();

        // Notified with the lock held, so run() cannot return and destroy the batch during the
        // call.
        if (--batch->helpersActive == 0)
            batch->helpersDone.notify_all();
    }
}
