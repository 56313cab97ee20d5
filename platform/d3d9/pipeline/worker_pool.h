// A fixed set of worker threads that run one job at a time; the calling thread takes part
// as worker 0, so a pool of one thread runs everything inline.
//
// A frame is a chain of short jobs (one per render-target change), so the hand-over is
// what limits small passes: workers spin briefly on an atomic generation before sleeping
// on it, and the caller does the same while waiting for the last worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace glow::d3d9 {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return unsigned(threads_.size()) + 1; }

    // Runs job(worker) on every worker and returns when all have finished.
    void run(const std::function<void(unsigned worker)>& job);

private:
    void loop(unsigned worker);

    std::vector<std::thread> threads_;
    // Written before generation_ is raised, read by workers after they see it raised.
    const std::function<void(unsigned)>* job_ = nullptr;
    std::atomic<uint32_t> generation_{0};
    std::atomic<uint32_t> running_{0};   // workers (not the caller) still in the job
    std::atomic<bool> stopping_{false};
};

// Threads for a HAL device: GLOW_THREADS when set, else one per hardware thread.
unsigned defaultThreadCount();

}  // namespace glow::d3d9
