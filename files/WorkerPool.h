#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** Worker threads shared by the file loads and saves of a process: a batch of
    independent jobs runs on the caller's thread and as many workers as its
    parallelism allows. Threads are started at the first batch that wants them and
    kept for the next; two batches from two threads share the workers. */
class WorkerPool
{
public:
    WorkerPool();
    ~WorkerPool();

    /** The process's pool. */
    static WorkerPool& getShared();

    /** How many threads (the caller's included) one batch uses at most: one per
        core up to maxParallelism by default. Values below 1 count as 1. */
    void setParallelism (int threads);
    int getParallelism() const;

    /** One per core, at most this many. */
    static constexpr int maxParallelism = 16;

    /** Runs job (0) .. job (numJobs - 1), each exactly once, in no particular order
        and on any of the threads; returns when every job has returned. Jobs must not
        throw. */
    void run (int numJobs, const std::function<void (int)>& job);

private:
    struct Batch;

    void workerLoop();
    static void work (Batch& batch);

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Batch*> queue;
    std::vector<std::thread> threads;
    int parallelism;
    bool quit = false;

    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;
};
