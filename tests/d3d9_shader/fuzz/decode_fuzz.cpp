// Feeds arbitrary token streams to the decoder and the printer; neither may crash or read
// past the end. A program that decodes is also run once over a batch.
#include "d3d9/shader/shader.h"
#include "d3d9/shader/vm.h"

#include <cstring>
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
    (void)programLength(tokens.data(), tokens.size());
    for (Stage stage : {Stage::Vertex, Stage::Pixel}) {
        std::shared_ptr<const Program> program;
        std::string reason;
        if (FAILED(createProgram(tokens, stage, program, reason))) continue;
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
