// The worker pool's contract with the tiled scene: every piece of a run's shared work is
// done exactly once, by distinct workers, and nothing of a run is still executing when
// run() returns, however many runs follow one another.
#include "d3d9/pipeline/tiles/worker_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace glow::d3d9 {
namespace {

TEST(WorkerPool, EveryPieceOnceAndNothingLeftRunning) {
    for (unsigned threads : {1u, 2u, 8u}) {
        WorkerPool pool(threads);
        constexpr unsigned kPieces = 64;
        std::array<std::atomic<int>, kPieces> done{};
        std::atomic<unsigned> next{0}, inside{0}, work{0};
        std::vector<std::atomic<int>> busyWorker(pool.size());
        bool ok = true;
        for (int run = 0; run < 500 && ok; ++run) {
            next = 0;
            for (auto& d : done) d = 0;
            pool.run([&](unsigned worker) {
                ++inside;
                // A worker index is never in two calls at once.
                if (worker >= pool.size() || busyWorker[worker].exchange(1) != 0) ok = false;
                for (unsigned piece; (piece = next.fetch_add(1)) < kPieces;) {
                    // Pieces take a moment, so a worker is often inside one when the
                    // caller runs out of pieces.
                    for (int spin = 0; spin < 200; ++spin) work.fetch_add(1, std::memory_order_relaxed);
                    ++done[piece];
                }
                if (worker < pool.size()) busyWorker[worker] = 0;
                --inside;
            });
            ok &= inside.load() == 0;
            for (auto& d : done) ok &= d.load() == 1;
        }
        EXPECT_TRUE(ok) << threads << " threads";
    }
}

}  // namespace
}  // namespace glow::d3d9
