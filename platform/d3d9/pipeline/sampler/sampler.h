// The texture sampler the shader VM reads through: filtering, mip selection and addressing
// by Direct3D 9's rules, planned per bound sampler and sent down one of its routes (one lane
// at a time, a 2D batch, the float bilinear kernel).
#pragma once

#include "d3d9/pipeline/sampler/texture_sampler.h"
