// The flying saucer of media/ufo.x: a flattened hull with a rim band, a dome, a ring of
// lights on the rim and a glowing engine disc underneath.
#pragma once

#include "x_writer.h"

namespace glow::tools {

XModel makeUfo();

// A small box with normals, texture coordinates and two materials inside a frame: seeds
// for fuzzing the reader, in every encoding.
XModel makeSmallBox();

// The hull's texture: grey panels with dark seams, RGBA, size x size.
std::vector<uint8_t> makeHullTexture(int size);

constexpr const char* kHullTextureName = "ufo_hull.png";

}  // namespace glow::tools
