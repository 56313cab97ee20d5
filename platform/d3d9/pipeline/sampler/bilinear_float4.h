// The bilinear kernel for one level of A32B32G32R32F (the demo's render targets), in twins
// that give the same bits: the plain one for any machine and 256-bit and 512-bit ones for
// machines that have the instructions. bilinearFloat4 (sampler_routes.h) picks the twin and the path.
#pragma once

#include "d3d9/pipeline/sampler/texture_sampler.h"

namespace glow::d3d9 {

// The short path: a batch whose samples all lie inside the level together with their right
// and lower neighbours, so no corner needs the address mode. Fills `rgba` (lanes outside
// `mask` with any value) and returns true when every lane of `mask` is interior; else writes
// nothing and returns false.
bool bilinearInteriorPlain(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                           shader::LaneVec& rgba);
bool bilinearInteriorWide(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                          shader::LaneVec& rgba);

// Every lane, whatever its coordinates, with the plan's clamp or power-of-two wrap.
void bilinearGeneralPlain(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba);
void bilinearGeneralWide(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba);

// Both paths for every lane: the short one when the batch is interior, else the general one;
// lanes outside `mask` are left with any value.
void bilinearFloat4Plain(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                         shader::LaneVec& rgba);
void bilinearFloat4Wide(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                        shader::LaneVec& rgba);

// The 512-bit twin of the short path and of both paths, for processors with AVX-512 (the
// general lanes take the 256-bit kernel); where that is missing, the *Wide names run instead.
bool bilinearInteriorWide512(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                             shader::LaneVec& rgba);
void bilinearFloat4Wide512(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                           shader::LaneVec& rgba);

// Whether this machine runs the 256-bit twin (where it does not, the *Wide names run the
// plain one), and the 512-bit one.
bool wideKernelSupported();
bool wide512KernelSupported();

}  // namespace glow::d3d9
