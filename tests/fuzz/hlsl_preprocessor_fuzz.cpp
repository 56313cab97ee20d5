// libFuzzer target: the preprocessor alone, so deep macro and conditional nesting is reached
// without the parser rejecting the text first. An include of "self.fxh" reads the input
// again, which exercises the include depth limit.
#include "d3dx9/effect/preprocessor.h"

#include <cstddef>
#include <cstdint>

namespace {

class SelfInclude final : public glow::effect::IncludeLoader {
public:
    explicit SelfInclude(std::string text) : text_(std::move(text)) {}
    bool load(bool, const std::string& name, const std::string&, std::string& text, std::string& path) override {
        if (name != "self.fxh") return false;
        text = text_;
        path = name;
        return true;
    }

private:
    std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source(reinterpret_cast<const char*>(data), size);
    SelfInclude includes(source);
    glow::effect::Diagnostics diagnostics;
    (void)glow::effect::preprocess(source, "fuzz.fx", {{"FUZZ", "1"}}, &includes, diagnostics);
    (void)diagnostics.format();
    return 0;
}
