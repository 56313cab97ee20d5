// HAL's deferred rasterization: triangles and clears are binned into square tiles as
// they arrive (32 x 32 pixels; 16 x 16 and 8 x 8 where a small target would otherwise give
// the workers too few tiles to share), and flush() lets the worker threads drain the tiles, heaviest first
// (each its own band of rows before the others'),
// each tile's commands in submission order. A scene serves one set of render targets; the
// next one is collected while the workers draw the last. A scene whose queued triangles
// pass a byte budget is handed to the workers there and then, so a program that draws much
// without waiting keeps a bounded, reused working set instead of one that grows until it waits.
#pragma once

#include "d3d9/pipeline/merge/clear.h"
#include "d3d9/pipeline/pixel/pixel_stage.h"
#include "d3d9/pipeline/primitive.h"
#include "d3d9/pipeline/tiles/triangle_store.h"
#include "d3d9/pipeline/tiles/worker_pool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace glow::d3d9 {

class TiledScene {
public:
    // Tile sizes, largest first. A scene takes the largest that still gives every thread
    // kTilesPerThread tiles of its colour targets: larger tiles cost fewer instructions per
    // pixel (set-up and queueing are per tile), smaller ones keep every worker busy to the
    // end of a small pass (the glow chain's 128 x 128 targets over 15 threads).
    static constexpr int kTileSizes[3] = {32, 16, 8};
    static constexpr uint32_t kTilesPerThread = 4;
    static constexpr long kInlineTiles = 4;
    // Queued bytes (triangles, their tile commands, clears) after which the scene is drawn
    // before more is added. The demo's busiest scene queues under 2 MB, so its frames are
    // never cut; a heavy program's scenes stay at a size that is reused, not grown to gigabytes.
    static constexpr size_t kDefaultByteBudget = size_t(16) << 20;
    // A big scene is handed over in pieces whenever the workers have drawn the piece before,
    // so they draw the first triangles of a big draw (the demo's model) while this thread
    // still sets up the rest, and this thread never waits at a hand-over. A piece holds at
    // least this many queued bytes per thread: more threads finish a piece sooner, and each
    // hand-over costs this thread time it would spend setting up triangles.
    static constexpr size_t kPieceBytesPerThread = size_t(16) << 10;

    explicit TiledScene(unsigned threads, size_t byteBudget = kDefaultByteBudget);
    ~TiledScene();

    // True when the scene being collected holds work for other surfaces than these.
    bool needsFlushFor(Image* const (&targets)[4], Image* depth) const;
    // Starts collecting for these surfaces (the scene must be empty).
    void begin(Image* const (&targets)[4], Image* depth);

    void keep(std::shared_ptr<const DrawState> draw) { collecting_.draws.push_back(std::move(draw)); }
    // Where the next triangle may be set up in place before it is added.
    Triangle& nextTriangle() { return collecting_.triangles.next(); }
    void addTriangle(const Triangle& triangle);
    void addClear(const ClearOp& op);

    bool empty() const { return collecting_.empty(); }
    // Hands the collected scene to the workers and returns while they draw it, so the caller
    // can collect the next one meanwhile; the scene handed over before is finished first,
    // so scenes still complete one after the other.
    void flush();
    // Returns when everything collected so far is drawn.
    void finish();

    unsigned threadCount() const { return pool_.size(); }
    // The most bytes one scene has queued so far.
    size_t peakQueuedBytes() const { return peakBytes_; }

private:
    struct Command {
        uint32_t index;
        uint8_t kind;   // 0 triangle with edge tests, 1 triangle covering the tile, 2 clear
    };

    // One scene's work, binned per tile.
    struct Bins {
        Image* targets[4] = {};
        Image* depth = nullptr;
        int tileSize = kTileSizes[0];
        int tilesX = 0, tilesY = 0;
        uint32_t height = 0;   // the colour targets' height, which the threads' bands divide
        // Kept at the largest tile count seen, so a smaller target between two larger ones
        // does not free the bins' memory only to grow it again.
        std::vector<std::vector<Command>> commands;
        size_t tileCount = 0;
        // Estimated work per tile (pixels the tile's triangles may touch), so the workers take
        // the heaviest tiles first and the run does not end waiting on one big tile taken last.
        std::vector<uint32_t> cost;
        std::vector<uint32_t> order;   // busy tiles, heaviest first
        TriangleStore triangles;
        std::vector<ClearOp> clears;
        std::vector<std::shared_ptr<const DrawState>> draws;
        size_t queuedBytes = 0;

        bool empty() const { return triangles.empty() && clears.empty(); }
        void reset();
    };

    // The tile size for drawing into width x height pixels with this many threads.
    static int tileSizeFor(uint32_t width, uint32_t height, unsigned threads);
    void runTile(const Bins& bins, unsigned tile, PixelStage& stage) const;
    // The worker whose band of rows holds this tile of running_.
    unsigned homeOf(unsigned tile) const;
    // Counts bytes queued and, past the budget or at a piece the workers are free for, draws
    // the scene and goes on collecting for the same surfaces.
    void queued(size_t bytes);
    // True when there are workers and every tile they were given is drawn.
    bool workersFree() const;
    // Finishes the scene the workers are drawing, if any.
    void awaitRunning();

    WorkerPool pool_;
    std::vector<std::unique_ptr<PixelStage>> stages_;
    Bins collecting_, running_;
    std::function<void(unsigned)> job_;   // the workers' loop over running_'s tiles
    // Per tile of running_, set by the thread that takes it. Each thread first takes the
    // tiles of its own band of rows, so a pass reads mostly what the same thread wrote in the
    // pass before (still in its core's cache), then helps with the others' tiles.
    std::unique_ptr<std::atomic<uint8_t>[]> taken_;
    size_t takenCount_ = 0;
    std::atomic<unsigned> tilesDone_{0};   // tiles of running_ drawn to the end
    size_t byteBudget_;
    size_t peakBytes_ = 0;
};

}  // namespace glow::d3d9
