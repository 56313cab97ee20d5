#include "worker_pool.h"

#include <algorithm>
#include <cstdlib>

namespace glow::d3d9 {

WorkerPool::WorkerPool(unsigned threads) {
    for (unsigned i = 1; i < std::max(threads, 1u); ++i) threads_.emplace_back([this, i] { loop(i); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::run(const std::function<void(unsigned)>& job) {
    if (threads_.empty()) {
        job(0);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        running_ = unsigned(threads_.size());
        ++generation_;
    }
    start_.notify_all();
    job(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

void WorkerPool::loop(unsigned worker) {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(unsigned)>* job;
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            job = job_;
        }
        (*job)(worker);
        {
            std::lock_guard lock(mutex_);
            if (--running_ == 0) done_.notify_one();
        }
    }
}

unsigned defaultThreadCount() {
    if (const char* text = std::getenv("GLOW_THREADS")) {
        int n = std::atoi(text);
        if (n > 0) return unsigned(std::min(n, 256));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace glow::d3d9
