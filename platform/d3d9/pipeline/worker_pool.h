// A fixed set of worker threads that run one job at a time; the calling thread takes part
// as worker 0, so a pool of one thread runs everything inline.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(unsigned)>* job_ = nullptr;
    uint64_t generation_ = 0;
    unsigned running_ = 0;
    bool stopping_ = false;
};

// Threads for a HAL device: GLOW_THREADS when set, else one per hardware thread.
unsigned defaultThreadCount();

}  // namespace glow::d3d9
