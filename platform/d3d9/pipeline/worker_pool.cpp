#include "worker_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace glow::d3d9 {
namespace {

// How long a thread polls before it sleeps: long enough to bridge the set-up of the next
// small pass, short enough not to hold a core that other work could use.
constexpr auto kSpin = std::chrono::microseconds(50);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Returns the first value of `a` that `done` accepts: polls for kSpin, then sleeps on it.
template <typename Done>
uint32_t await(const std::atomic<uint32_t>& a, Done done) {
    uint32_t value = a.load(std::memory_order_acquire);
    if (done(value)) return value;
    auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned i = 1;; ++i) {
        relax();
        value = a.load(std::memory_order_acquire);
        if (done(value)) return value;
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    for (;;) {
        a.wait(value, std::memory_order_acquire);
        value = a.load(std::memory_order_acquire);
        if (done(value)) return value;
    }
}

}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
    for (unsigned i = 1; i < std::max(threads, 1u); ++i) threads_.emplace_back([this, i] { loop(i); });
}

WorkerPool::~WorkerPool() {
    stopping_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::run(const std::function<void(unsigned)>& job) {
    if (threads_.empty()) {
        job(0);
        return;
    }
    job_ = &job;
    running_.store(uint32_t(threads_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    job(0);
    await(running_, [](uint32_t left) { return left == 0; });
    job_ = nullptr;
}

void WorkerPool::loop(unsigned worker) {
    uint32_t seen = 0;
    for (;;) {
        seen = await(generation_, [seen](uint32_t g) { return g != seen; });
        if (stopping_.load(std::memory_order_relaxed)) return;
        (*job_)(worker);
        // The job may be gone once running_ reaches 0: nothing of it is touched after this.
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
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
