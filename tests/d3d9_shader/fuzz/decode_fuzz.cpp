// Feeds arbitrary token streams to the decoder, the printer and the length walk; none may
// crash or read past the end. The walk must find the end of every program the decoder takes,
// and, as the device uses it on a bare pointer with only the documented bound, must stop at
// that end token: it runs again over an exact-size copy, where a read past the end is caught.
// A program that decodes is also run once over a batch.
#include "d3d9/shader/shader.h"
#include "d3d9/shader/vm/vm.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace glow::d3d9::shader;

namespace {

class NullSampler final : public TextureSampler {
public:
    void sample(unsigned, const SampleRequest&, LaneVec& rgba) override { std::memset(&rgba, 0, sizeof rgba); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<DWORD> tokens(size / 4);
    if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * 4);
    (void)disassemble(tokens);
    std::string walkFault;
    const size_t length = programLength(tokens.data(), tokens.size(), walkFault);
    if (length != 0) {
        const std::vector<DWORD> exact(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(length));
        if (programLength(exact.data(), kMaxProgramTokens, walkFault) != length) __builtin_trap();
    }
    for (Stage stage : {Stage::Vertex, Stage::Pixel}) {
        std::shared_ptr<const Program> program;
        std::string reason;
        if (FAILED(createProgram(tokens, stage, program, reason))) continue;
        if (length == 0) __builtin_trap();  // the walk refused a program the decoder takes
        static float f[256][4];
        static int i[16][4];
        static BOOL b[16];
        Constants constants{f, i, b};
        static Machine machine;
        static Batch batch;
        NullSampler sampler;
        (void)machine.run(*program, constants, &sampler, batch);
    }
    return 0;
}
