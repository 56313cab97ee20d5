#include "d3d9/pipeline/tiles/tiled_scene.h"

#include "d3d9/pipeline/raster/rasterizer.h"

#include <algorithm>
#include <bit>

namespace glow::d3d9 {

TiledScene::TiledScene(unsigned threads, size_t byteBudget) : pool_(threads), byteBudget_(byteBudget) {
    for (unsigned i = 0; i < pool_.size(); ++i) stages_.push_back(std::make_unique<PixelStage>(true));
    job_ = [this](unsigned worker) {
        PixelStage& stage = *stages_[worker];
        const std::vector<uint32_t>& order = running_.order;
        for (bool own : {true, false})
            for (uint32_t tile : order) {
                if (own && homeOf(tile) != worker) continue;
                if (taken_[tile].load(std::memory_order_relaxed) || taken_[tile].exchange(1)) continue;
                runTile(running_, tile, stage);
                tilesDone_.fetch_add(1, std::memory_order_release);
            }
    };
}

TiledScene::~TiledScene() { awaitRunning(); }

unsigned TiledScene::homeOf(unsigned tile) const {
    // Bands are cut on a grid of bit_ceil(threads) equal slices of the target's height, not
    // on tile rows, so a band of a 128-pixel target covers the same fraction of the picture
    // as that band of a 512-pixel one even where the two get different tile sizes and the
    // thread count does not divide the tile rows.
    const uint64_t threads = pool_.size(), slices = std::bit_ceil(threads);
    const uint64_t top = uint64_t(tile / unsigned(running_.tilesX)) * unsigned(running_.tileSize);
    const uint64_t slice = std::min(top * slices / std::max(running_.height, 1u), slices - 1);
    return unsigned(slice * threads / slices);
}

int TiledScene::tileSizeFor(uint32_t width, uint32_t height, unsigned threads) {
    for (int size : kTileSizes) {
        uint64_t tiles = uint64_t((width + size - 1) / size) * ((height + size - 1) / size);
        if (tiles >= uint64_t(kTilesPerThread) * threads) return size;
    }
    return kTileSizes[std::size(kTileSizes) - 1];
}

bool TiledScene::needsFlushFor(Image* const (&targets)[4], Image* depth) const {
    if (empty()) return false;
    return !std::equal(targets, targets + 4, collecting_.targets) || depth != collecting_.depth;
}

void TiledScene::begin(Image* const (&targets)[4], Image* depth) {
    Bins& b = collecting_;
    std::copy(targets, targets + 4, b.targets);
    b.depth = depth;
    uint32_t width = 0, height = 0;
    for (const Image* t : b.targets)
        if (t) width = std::max(width, t->width), height = std::max(height, t->height);
    // The colour targets hold the drawing (the viewport lies inside them), so a small target
    // drawn with a larger depth buffer still bound is tiled as small; the bins still cover
    // the depth buffer, which a clear may reach.
    if (b.depth && width == 0) width = b.depth->width, height = b.depth->height;
    b.tileSize = tileSizeFor(width, height, pool_.size());
    b.height = height;
    if (b.depth) width = std::max(width, b.depth->width), height = std::max(height, b.depth->height);
    b.tilesX = int((width + b.tileSize - 1) / b.tileSize);
    b.tilesY = int((height + b.tileSize - 1) / b.tileSize);
    b.tileCount = size_t(b.tilesX) * b.tilesY;
    if (b.commands.size() < b.tileCount) b.commands.resize(b.tileCount);
    b.cost.assign(b.tileCount, 0);
}

void TiledScene::queued(size_t bytes) {
    Bins& b = collecting_;
    b.queuedBytes += bytes;
    peakBytes_ = std::max(peakBytes_, b.queuedBytes);
    const bool piece = b.queuedBytes >= kPieceBytesPerThread * pool_.size() && workersFree();
    if (b.queuedBytes < byteBudget_ && !piece) return;
    Image* targets[4];
    std::copy(b.targets, b.targets + 4, targets);
    Image* depth = b.depth;
    // The draw being binned is kept by the scene its last triangle lands in, which is
    // released only after this one is drawn.
    flush();
    begin(targets, depth);
}

bool TiledScene::workersFree() const {
    if (pool_.size() == 1) return false;
    return !pool_.running() || tilesDone_.load(std::memory_order_acquire) >= running_.order.size();
}

void TiledScene::addTriangle(const Triangle& triangle) {
    Bins& b = collecting_;
    size_t commands = 0;
    const Triangle& t = b.triangles.push_back(triangle);
    uint32_t index = uint32_t(b.triangles.size() - 1);
    const int size = b.tileSize;
    int tx0 = t.minX / size, tx1 = std::min(t.maxX / size, b.tilesX - 1);
    int ty0 = t.minY / size, ty1 = std::min(t.maxY / size, b.tilesY - 1);
    if (tx0 == tx1 && ty0 == ty1) {
        // A triangle inside one tile goes there unclassified: the walk finds the same pixels
        // a covered-tile fill would, and none if the triangle misses every pixel centre.
        size_t tile = size_t(ty0) * b.tilesX + tx0;
        b.commands[tile].push_back({index, 0});
        b.cost[tile] += uint32_t(t.maxX - t.minX + 1) * uint32_t(t.maxY - t.minY + 1) / 2 + 1;
        queued(sizeof(Triangle) + sizeof(Command));
        return;
    }
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            int x0 = std::max(tx * size, t.minX), x1 = std::min(tx * size + size - 1, t.maxX);
            int y0 = std::max(ty * size, t.minY), y1 = std::min(ty * size + size - 1, t.maxY);
            TileCoverage coverage = classifyTile(t, x0, y0, x1, y1);
            if (coverage == TileCoverage::None) continue;
            bool full = coverage == TileCoverage::Full;
            size_t tile = size_t(ty) * b.tilesX + tx;
            b.commands[tile].push_back({index, uint8_t(full ? 1 : 0)});
            ++commands;
            // A partial triangle covers about half of its box.
            uint32_t box = uint32_t(x1 - x0 + 1) * uint32_t(y1 - y0 + 1);
            b.cost[tile] += full ? box : box / 2 + 1;
        }
    }
    queued(sizeof(Triangle) + commands * sizeof(Command));
}

void TiledScene::addClear(const ClearOp& op) {
    Bins& b = collecting_;
    b.clears.push_back(op);
    uint32_t index = uint32_t(b.clears.size() - 1);
    const int size = b.tileSize;
    int tx0 = op.rect.left / size, tx1 = std::min(int(op.rect.right - 1) / size, b.tilesX - 1);
    int ty0 = op.rect.top / size, ty1 = std::min(int(op.rect.bottom - 1) / size, b.tilesY - 1);
    size_t commands = 0;
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx, ++commands) {
            size_t tile = size_t(ty) * b.tilesX + tx;
            b.commands[tile].push_back({index, 2});
            b.cost[tile] += uint32_t(size);   // a clear costs about a row of shading
        }
    queued(sizeof(ClearOp) + commands * sizeof(Command));
}

void TiledScene::runTile(const Bins& b, unsigned tile, PixelStage& stage) const {
    const int size = b.tileSize;
    int tx = int(tile) % b.tilesX, ty = int(tile) / b.tilesX;
    int left = tx * size, top = ty * size;
    const std::vector<Command>& commands = b.commands[tile];
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        // The next triangle is likely out of cache (a scene's store is megabytes): its first
        // lines are fetched while this one is drawn.
        if (i + 1 < commands.size() && commands[i + 1].kind != 2) {
            const auto* next = reinterpret_cast<const char*>(&b.triangles[commands[i + 1].index]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + 128);
        }
        if (c.kind == 2) {
            stage.flush();
            runClear(b.clears[c.index], left, top, left + size, top + size);
            continue;
        }
        const Triangle& t = b.triangles[c.index];
        int x0 = std::max(left, t.minX), x1 = std::min(left + size - 1, t.maxX);
        int y0 = std::max(top, t.minY), y1 = std::min(top + size - 1, t.maxY);
        rasterizeTile(t, x0, y0, x1, y1, c.kind == 1, stage);
    }
    stage.flush();
}

void TiledScene::Bins::reset() {
    for (auto& bin : commands) bin.clear();
    queuedBytes = 0;
    std::fill(cost.begin(), cost.end(), 0u);
    order.clear();
    triangles.clear();
    clears.clear();
    draws.clear();
}

void TiledScene::awaitRunning() {
    if (!pool_.running()) return;
    pool_.finish();
    running_.reset();
}

void TiledScene::flush() {
    awaitRunning();
    std::swap(collecting_, running_);
    Bins& b = running_;
    unsigned tileCount = unsigned(b.tileCount);
    for (unsigned tile = 0; tile < tileCount; ++tile)
        if (!b.commands[tile].empty()) b.order.push_back(tile);
    if (b.order.empty()) {
        b.reset();
        return;
    }
    if (long(b.order.size()) <= kInlineTiles) {
        // A few tiles (a glyph, a small quad) are cheaper on this thread than waking the pool.
        for (uint32_t tile : b.order) runTile(b, tile, *stages_[0]);
        b.reset();
        return;
    }
    // Stable, so equal tiles keep their row order and neighbours run side by side.
    std::stable_sort(b.order.begin(), b.order.end(), [&](uint32_t x, uint32_t y) { return b.cost[x] > b.cost[y]; });
    if (takenCount_ < b.tileCount) {
        takenCount_ = b.tileCount;
        taken_ = std::make_unique<std::atomic<uint8_t>[]>(takenCount_);
    }
    for (uint32_t tile : b.order) taken_[tile].store(0, std::memory_order_relaxed);
    tilesDone_ = 0;
    pool_.start(job_);
}

void TiledScene::finish() {
    flush();
    awaitRunning();
}

}  // namespace glow::d3d9
