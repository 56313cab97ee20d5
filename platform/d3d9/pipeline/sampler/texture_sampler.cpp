// The VM-facing sampler: plans each bound sampler once per batch and sends its reads down
// the route the plan names (see sampler_routes.h).
#include "d3d9/pipeline/sampler/sampler_routes.h"

namespace glow::d3d9 {
namespace {

// Whether the level of detail changes the result: with one level in use and the same
// filter for magnification and minification it does not, and is not computed.
bool needsLod(const SamplerSetup& s) {
    const TextureImage& t = *s.texture;
    bool oneLevel = s.mipFilter == D3DTEXF_NONE || t.levelCount <= 1 || s.maxMipLevel >= t.levelCount - 1;
    bool sameFilter = (s.magFilter >= D3DTEXF_LINEAR) == (s.minFilter >= D3DTEXF_LINEAR);
    return !(oneLevel && sameFilter);
}

// The float kernel takes a level whose rows hold whole texels and whose texel numbers floats
// hold exactly (up to 4096 x 4096).
bool fitsFloat4Kernel(const Image& image) {
    return image.pitch % 16 == 0 && uint64_t(image.pitch / 16) * image.height <= (uint64_t(1) << 24);
}

// Fills the plan field by field in place: a plan built aside and copied in whole would be
// read back in wide loads straight after its narrow stores, which stalls once per batch.
void makePlan(const SamplerSetup* s, SamplerPlan& p) {
    p.route = SamplerPlan::Route::Unbound;
    p.usesLod = p.linear = p.wrap = false;
    p.image = nullptr;
    if (!s || !s->texture) return;
    const TextureImage& t = *s->texture;
    p.usesLod = needsLod(*s);
    p.route = SamplerPlan::Route::PerLane;
    // sRGB reads convert each texel, which only the one-lane routine does.
    if (t.type != D3DRTYPE_TEXTURE || p.usesLod || t.levels.empty() || s->srgb) return;
    const Image& image = t.levels[std::min(s->maxMipLevel, t.levelCount - 1)];
    p.image = &image;
    p.linear = s->magFilter >= D3DTEXF_LINEAR;
    p.route = SamplerPlan::Route::Batch2D;
    p.width = float(image.width);
    p.height = float(image.height);
    p.lastX = int(image.width) - 1;
    p.lastY = int(image.height) - 1;
    const bool clamp = s->address[0] == D3DTADDRESS_CLAMP && s->address[1] == D3DTADDRESS_CLAMP;
    const bool powerOfTwo = (image.width & (image.width - 1)) == 0 && (image.height & (image.height - 1)) == 0;
    const bool wrap = s->address[0] == D3DTADDRESS_WRAP && s->address[1] == D3DTADDRESS_WRAP && powerOfTwo;
    if (p.linear && (clamp || wrap) && image.format == D3DFMT_A32B32G32R32F && image.width > 0 && image.height > 0 &&
        fitsFloat4Kernel(image)) {
        p.route = SamplerPlan::Route::BilinearFloat4;
        p.wrap = wrap && !clamp;
        p.rowTexels = float(image.pitch / 16);
    }
}

}  // namespace

// The first read through a sampler after bind() plans it, out of line, so that the reads
// after it start with no more than a bit test.
inline const SamplerPlan& TextureSamplerImpl::plan(unsigned sampler) {
    if (planned_ >> sampler & 1) return plans_[sampler];
    return replan(sampler);
}

[[gnu::noinline]] const SamplerPlan& TextureSamplerImpl::replan(unsigned sampler) {
    makePlan(samplers_ ? &samplers_[sampler] : nullptr, plans_[sampler]);
    planned_ |= 1u << sampler;
    return plans_[sampler];
}

bool TextureSamplerImpl::usesLevelOfDetail(unsigned sampler) {
    return sampler < kDrawSamplers && plan(sampler).usesLod;
}

// The float kernel's reads are most of a frame's, so they go first and straight through;
// the other routes are out of line.
void TextureSamplerImpl::sample(unsigned sampler, const shader::SampleRequest& request,
                                shader::LaneVec& rgba) {
    if (sampler < kDrawSamplers && request.coord) {
        const SamplerPlan& p = plan(sampler);
        if (p.route == SamplerPlan::Route::BilinearFloat4) return bilinearFloat4(p, request.mask, *request.coord, rgba);
    }
    sampleOtherRoutes(sampler, request, rgba);
}

[[gnu::noinline]] void TextureSamplerImpl::sampleOtherRoutes(unsigned sampler, const shader::SampleRequest& request,
                                                            shader::LaneVec& rgba) {
    using shader::kLanes;
    const SamplerPlan* p = sampler < kDrawSamplers ? &plan(sampler) : nullptr;
    if (!p || p->route == SamplerPlan::Route::Unbound || !request.coord) {
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            rgba.v[0][lane] = rgba.v[1][lane] = rgba.v[2][lane] = 0;
            rgba.v[3][lane] = 1;
        }
        return;
    }
    const SamplerSetup& s = samplers_[sampler];
    if (p->route == SamplerPlan::Route::Batch2D) {
        LevelView level = {p->image, p->image->width, p->image->height, 1, 0, fetchFor(p->image->format, false)};
        filterBatch2D(s, level, request.mask, *request.coord, p->linear, rgba);
        return;
    }
    sampleLaneByLane(s, request, rgba);
}

}  // namespace glow::d3d9
