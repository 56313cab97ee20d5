#include "tiled_scene.h"

#include "rasterizer.h"

#include <algorithm>

namespace glow::d3d9 {

TiledScene::TiledScene(unsigned threads) : pool_(threads) {
    for (unsigned i = 0; i < pool_.size(); ++i) stages_.push_back(std::make_unique<PixelStage>(true));
}

bool TiledScene::needsFlushFor(Image* const (&targets)[4], Image* depth) const {
    if (empty()) return false;
    return !std::equal(targets, targets + 4, targets_) || depth != depth_;
}

void TiledScene::begin(Image* const (&targets)[4], Image* depth) {
    std::copy(targets, targets + 4, targets_);
    depth_ = depth;
    uint32_t width = 0, height = 0;
    for (const Image* t : targets_)
        if (t) width = std::max(width, t->width), height = std::max(height, t->height);
    if (depth_) width = std::max(width, depth_->width), height = std::max(height, depth_->height);
    tileSize_ = width * height <= kSmallTargetPixels ? kSmallTileSize : kTileSize;
    tilesX_ = int((width + tileSize_ - 1) / tileSize_);
    tilesY_ = int((height + tileSize_ - 1) / tileSize_);
    bins_.resize(size_t(tilesX_) * tilesY_);
}

void TiledScene::addTriangle(const Triangle& triangle) {
    triangles_.push_back(triangle);
    const Triangle& t = triangles_.back();
    uint32_t index = uint32_t(triangles_.size() - 1);
    int tx0 = t.minX / tileSize_, tx1 = std::min(t.maxX / tileSize_, tilesX_ - 1);
    int ty0 = t.minY / tileSize_, ty1 = std::min(t.maxY / tileSize_, tilesY_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            int x0 = std::max(tx * tileSize_, t.minX), x1 = std::min(tx * tileSize_ + tileSize_ - 1, t.maxX);
            int y0 = std::max(ty * tileSize_, t.minY), y1 = std::min(ty * tileSize_ + tileSize_ - 1, t.maxY);
            TileCoverage coverage = classifyTile(t, x0, y0, x1, y1);
            if (coverage == TileCoverage::None) continue;
            bins_[size_t(ty) * tilesX_ + tx].push_back({index, uint8_t(coverage == TileCoverage::Full ? 1 : 0)});
        }
    }
}

void TiledScene::addClear(const ClearOp& op) {
    clears_.push_back(op);
    uint32_t index = uint32_t(clears_.size() - 1);
    int tx0 = op.rect.left / tileSize_, tx1 = std::min(int(op.rect.right - 1) / tileSize_, tilesX_ - 1);
    int ty0 = op.rect.top / tileSize_, ty1 = std::min(int(op.rect.bottom - 1) / tileSize_, tilesY_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) bins_[size_t(ty) * tilesX_ + tx].push_back({index, 2});
}

void TiledScene::runTile(unsigned tile, PixelStage& stage) const {
    int tx = int(tile) % tilesX_, ty = int(tile) / tilesX_;
    int left = tx * tileSize_, top = ty * tileSize_;
    for (const Command& c : bins_[tile]) {
        if (c.kind == 2) {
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
        nextTile_ = 0;
        pool_.run([&](unsigned worker) {
            PixelStage& stage = *stages_[worker];
            for (;;) {
                unsigned tile = nextTile_.fetch_add(1);
                if (tile >= tileCount) break;
                if (!bins_[tile].empty()) runTile(tile, stage);
            }
        });
    }
    for (auto& bin : bins_) bin.clear();
    triangles_.clear();
    clears_.clear();
    draws_.clear();
}

}  // namespace glow::d3d9
