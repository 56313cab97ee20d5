/*
 * Collects triangles and clears for one set of surfaces, then draws them tile by tile. begin()
 * lays a grid over the surfaces, addTriangle() and addClear() append commands to the bins they
 * touch, and flush() runs the busy bins and empties the scene. A bin replays its commands in
 * submission order, while different tiles may be drawn in any order and on different threads.
 * begin() must come before anything is added, and again whenever the surfaces change.
 */
#include "tiled_scene.h"

#include "rasterizer.h"

#include <algorithm>

namespace glow::d3d9 {

TiledScene::TiledScene(unsigned threads) : pool_(threads) {
    for (unsigned i = 0; i < pool_.size(); ++i) stages_.push_back(std::make_unique<PixelStage>(true));
}

// An empty scene has nothing tied to the old surfaces, so switching them then needs no flush.
bool TiledScene::needsFlushFor(Image* const (&targets)[4], Image* depth) const {
    if (empty()) return false;
    return !std::equal(targets, targets + 4, targets_) || depth != depth_;
}

// Call this only on an empty scene: resizing keeps what the surviving bins hold, and those
// commands would replay on the new grid.
void TiledScene::begin(Image* const (&targets)[4], Image* depth) {
    std::copy(targets, targets + 4, targets_);
    depth_ = depth;
    uint32_t width = 0, height = 0;
    for (const Image* t : targets_)
        if (t) width = std::max(width, t->width), height = std::max(height, t->height);
    if (depth_) width = std::max(width, depth_->width), height = std::max(height, depth_->height);
    uint32_t pixels = width * height;
    tileSize_ = pixels <= kTinyTargetPixels ? kTinyTileSize : pixels <= kSmallTargetPixels ? kSmallTileSize : kTileSize;
    // Rounded up so a partial last column gets a tile: width 100 with 32-pixel tiles gives 131 /
    // 32 = 4.
    tilesX_ = int((width + tileSize_ - 1) / tileSize_);
    tilesY_ = int((height + tileSize_ - 1) / tileSize_);
    bins_.resize(size_t(tilesX_) * tilesY_);
    binCost_.assign(bins_.size(), 0);
}

void TiledScene::addTriangle(const Triangle& triangle) {
    triangles_.push_back(triangle);
    const Triangle& t = triangles_.back();
    // Bins store an index because a growing vector may move its triangles.
    uint32_t index = uint32_t(triangles_.size() - 1);
    int tx0 = t.minX / tileSize_, tx1 = std::min(t.maxX / tileSize_, tilesX_ - 1);
    int ty0 = t.minY / tileSize_, ty1 = std::min(t.maxY / tileSize_, tilesY_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            // The box is cut to the tile, both ends inclusive: with 32-pixel tiles, x 20 to 70
            // becomes 20..31, 32..63 and 64..70.
            int x0 = std::max(tx * tileSize_, t.minX), x1 = std::min(tx * tileSize_ + tileSize_ - 1, t.maxX);
            int y0 = std::max(ty * tileSize_, t.minY), y1 = std::min(ty * tileSize_ + tileSize_ - 1, t.maxY);
            TileCoverage coverage = classifyTile(t, x0, y0, x1, y1);
            if (coverage == TileCoverage::None) continue;
            bool full = coverage == TileCoverage::Full;
            size_t tile = size_t(ty) * tilesX_ + tx;
            bins_[tile].push_back({index, uint8_t(full ? 1 : 0)});
            // A partial triangle covers about half of its box.
            uint32_t box = uint32_t(x1 - x0 + 1) * uint32_t(y1 - y0 + 1);
            // An 8 x 4 box costs 32 when full and 17 when partial.
            binCost_[tile] += full ? box : box / 2 + 1;
        }
    }
}

void TiledScene::addClear(const ClearOp& op) {
    clears_.push_back(op);
    uint32_t index = uint32_t(clears_.size() - 1);
    // The rectangle's right and bottom are exclusive, hence the - 1: a right edge of 64 ends in
    // 32-pixel tile 1, not 2.
    int tx0 = op.rect.left / tileSize_, tx1 = std::min(int(op.rect.right - 1) / tileSize_, tilesX_ - 1);
    int ty0 = op.rect.top / tileSize_, ty1 = std::min(int(op.rect.bottom - 1) / tileSize_, tilesY_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            size_t tile = size_t(ty) * tilesX_ + tx;
            bins_[tile].push_back({index, 2});
            binCost_[tile] += uint32_t(tileSize_);   // a clear costs about a row of shading
        }
}

void TiledScene::runTile(unsigned tile, PixelStage& stage) const {
    int tx = int(tile) % tilesX_, ty = int(tile) / tilesX_;
    int left = tx * tileSize_, top = ty * tileSize_;
    for (const Command& c : bins_[tile]) {
        if (c.kind == 2) {
            // Pixels of earlier triangles must land before the clear, or they would be drawn over
            // it.
            stage.flush();
            runClear(clears_[c.index], left, top, left + tileSize_, top + tileSize_);
            continue;
        }
        const Triangle& t = triangles_[c.index];
        int x0 = std::max(left, t.minX), x1 = std::min(left + tileSize_ - 1, t.maxX);
        int y0 = std::max(top, t.minY), y1 = std::min(top + tileSize_ - 1, t.maxY);
        rasterizeTile(t, x0, y0, x1, y1, c.kind == 1, stage);
    }
    stage.flush();
}

void TiledScene::flush() {
    unsigned tileCount = unsigned(bins_.size());
    auto busy = std::count_if(bins_.begin(), bins_.end(), [](const auto& bin) { return !bin.empty(); });
    if (busy > 0 && busy <= kInlineTiles) {
        // A few tiles (a glyph, a small quad) are cheaper on this thread than waking the pool.
        for (unsigned tile = 0; tile < tileCount; ++tile)
            if (!bins_[tile].empty()) runTile(tile, *stages_[0]);
    } else if (busy > 0) {
        order_.clear();
        for (unsigned tile = 0; tile < tileCount; ++tile)
            if (!bins_[tile].empty()) order_.push_back(tile);
        // Stable, so equal tiles keep their row order and neighbours run side by side.
        std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return binCost_[a] > binCost_[b]; });
        nextTile_ = 0;
        pool_.run([&](unsigned worker) {
            PixelStage& stage = *stages_[worker];
            // The atomic increment hands each tile to exactly one worker, so no two threads draw
            // the same tile.
            for (unsigned i; (i = nextTile_.fetch_add(1)) < order_.size();) runTile(order_[i], stage);
        });
    }
    // run() has returned by now, so no worker still reads the bins, triangles or draws released
    // here.
    for (auto& bin : bins_) bin.clear();
    std::fill(binCost_.begin(), binCost_.end(), 0u);
    triangles_.clear();
    clears_.clear();
    draws_.clear();
}

}  // namespace glow::d3d9
