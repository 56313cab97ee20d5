#include "d3d9/pipeline/tiles/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace glow::d3d9 {
namespace {

// How long the caller polls for the last workers before it sleeps: they are finishing
// their last piece, and a sleeping caller would add its wake-up to every run.
constexpr auto kCallerSpin = std::chrono::microseconds(50);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long an idle worker polls for the next job before it sleeps: a frame's passes follow
// one another within microseconds, and a sleeping worker joins each of them a wake-up late.
constexpr auto kWorkerSpin = std::chrono::microseconds(200);

// Polls until `state` leaves `seen` or the time is up; true when it changed.
bool spinWhile(const std::atomic<uint32_t>& state, uint32_t seen) {
    auto until = std::chrono::steady_clock::now() + kWorkerSpin;
    for (unsigned i = 1; state.load() == seen; ++i) {
        relax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
    }
    return true;
}

void awaitZero(std::atomic<uint32_t>& count) {
    auto until = std::chrono::steady_clock::now() + kCallerSpin;
    for (unsigned i = 1; count.load() != 0; ++i) {
        relax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    for (uint32_t left; (left = count.load()) != 0;) count.wait(left);
}

}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
    for (unsigned i = 1; i < std::max(threads, 1u); ++i) threads_.emplace_back([this, i] { loop(i); });
}

WorkerPool::~WorkerPool() {
    stopping_ = true;
    state_.fetch_add(2);   // any change wakes the sleepers
    state_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::start(const std::function<void(unsigned)>& job) {
    job_ = &job;
    if (threads_.empty()) return;
    ++runs_;
    state_.store(runs_ << 1 | kOpen);
    state_.notify_all();
}

void WorkerPool::finish() {
    if (!job_) return;
    (*job_)(0);
    if (!threads_.empty()) {
        // Closed before counting: a worker that joins from here on sees the change and leaves.
        state_.store(runs_ << 1);
        awaitZero(joined_);
    }
    job_ = nullptr;
}

void WorkerPool::leave() {
    if (joined_.fetch_sub(1) == 1) joined_.notify_one();
}

// Joining is "count myself in, then check the run is still the one I saw"; closing is
// "change the state, then wait for the count". Both sides are sequentially consistent, so
// either the caller sees the worker counted or the worker sees the change.
void WorkerPool::loop(unsigned worker) {
    uint32_t finished = 0;   // the run this worker last took part in
    for (;;) {
        if (stopping_) return;
        uint32_t seen = state_.load();
        if (!(seen & kOpen) || seen == finished) {
            if (!spinWhile(state_, seen)) state_.wait(seen);
            continue;
        }
        joined_.fetch_add(1);
        if (state_.load() != seen) {
            leave();
            continue;
        }
        (*job_)(worker);
        finished = seen;
        leave();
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
