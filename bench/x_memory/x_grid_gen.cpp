// x_grid_gen TRIANGLES text|binary OUT.x [--no-normals]: writes a square grid mesh of about
// TRIANGLES triangles with texture coordinates, a two-material list and (unless told not to)
// normals, the shape of a large exported model, for measuring what loading it costs.
#include "x_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Builds a square grid of side x side cells in memory and writes it out as one file. main turns
// the requested triangle count into a side length, grid fills the model from it, and writeXFile
// encodes the model into bytes. Positions, normals and texture coordinates are added in step, one
// of each per point, so the same index serves for all three.
glow::tools::XModel grid(unsigned side, bool normals)
{
    glow::tools::XModel model;
    const unsigned points = side + 1;
    for (unsigned y = 0; y < points; ++y)
        for (unsigned x = 0; x < points; ++x) {
            const float u = float(x) / float(side), v = float(y) / float(side);
            model.positions.push_back({u * 2 - 1, std::sin(u * 6.283f) * 0.1f, v * 2 - 1});
            model.normals.push_back({0.0f, 1.0f, 0.0f});
            model.texcoords.push_back({u, v});
        }
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            // Corners of one cell, with side + 1 points to a row: for side 2, cell (1, 1) has a =
            // 4, b = 5, c = 7, d = 8.
            const uint32_t a = y * points + x, b = a + 1, c = a + points, d = c + 1;
            model.faces.push_back({a, c, b});
            model.faces.push_back({b, c, d});
        }
    if (normals)
        model.normalFaces = model.faces;
    else
        model.normals.clear();
    for (std::size_t f = 0; f < model.faces.size(); ++f)
        model.faceMaterials.push_back(f % 2);
    model.materials = {{"", {1, 1, 1, 1}, 8, {1, 1, 1}, {0, 0, 0}, "grid.png"}, {"", {0.5f, 0.5f, 1, 1}, 8, {1, 1, 1}, {0, 0, 0}, {}}};
    return model;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool normals = !(argc == 5 && std::strcmp(argv[4], "--no-normals") == 0);
    // normals is false only when argc is 5, so the argument count is settled before argv[2] is
    // read.
    if ((argc != 4 && normals) || (std::strcmp(argv[2], "text") != 0 && std::strcmp(argv[2], "binary") != 0)) {
        std::fprintf(stderr, "usage: x_grid_gen TRIANGLES text|binary OUT.x [--no-normals]\n");
        return 2;
    }
    // Rounds up, two triangles to a cell: 1000 gives sqrt(500) = 22.4, so side 23 and 1058
    // triangles.
    const unsigned side = static_cast<unsigned>(std::ceil(std::sqrt(std::atof(argv[1]) / 2)));
    const auto encoding = std::strcmp(argv[2], "text") == 0 ? glow::tools::XEncoding::Text : glow::tools::XEncoding::Binary;
    const std::vector<std::byte> bytes = glow::tools::writeXFile(grid(side, normals), encoding);
    std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("%s: %u triangles, %zu bytes\n", argv[3], side * side * 2, bytes.size());
    return 0;
}
