// A fixed set of worker threads that run one job at a time; the calling thread takes part
// as worker 0, so a pool of one thread runs everything inline.
//
// A job is shared work that any thread may claim a piece of (the tiles of a scene). So a
// run ends when the caller has run out of work and the workers that joined have finished:
// a worker that wakes late, or is not scheduled at all, never holds up the run, and finds
// the job closed when it does wake.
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

    // Runs job(0) on the caller and job(worker) on every worker that joins while the caller
    // is in it; returns when the caller's call and every joined call have returned. The job
    // must take its work from shared state, so that any subset of workers completes it.
    void run(const std::function<void(unsigned worker)>& job) {
        start(job);
        finish();
    }

    // run() in two halves, so the caller can do other work while the workers start on the
    // job: start() opens it to the workers and returns; finish() runs job(0) on the caller
    // and returns when every call has returned. The job must live until finish() returns.
    void start(const std::function<void(unsigned worker)>& job);
    void finish();
    bool running() const { return job_ != nullptr; }

private:
    void loop(unsigned worker);
    void leave();

    static constexpr uint32_t kOpen = 1;

    std::vector<std::thread> threads_;
    // Written before state_ opens a run, read by workers only after they joined that run.
    const std::function<void(unsigned)>* job_ = nullptr;
    uint32_t runs_ = 0;                 // the caller's count of runs
    std::atomic<uint32_t> state_{0};    // runs_ << 1 | kOpen while the caller is in the job
    std::atomic<uint32_t> joined_{0};   // workers inside the job (or checking whether to join)
    std::atomic<bool> stopping_{false};
};

// Threads for a HAL device: GLOW_THREADS when set, else one per hardware thread.
unsigned defaultThreadCount();

}  // namespace glow::d3d9
