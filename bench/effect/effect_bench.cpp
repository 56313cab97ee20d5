// How long media/hlsl.fx takes to compile from source: preprocess, parse, lower and emit
// all five passes. The target is well under 50 ms.
#include "d3dx9/effect/effect_compiler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void CompileDemoEffect(benchmark::State& state)
{
    std::string source, reason;
    if (!glow::effect::readWholeFile(std::string(GLOW_SOURCE_DIR) + "/media/hlsl.fx", source, reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    glow::effect::CompileOptions options;
    options.fileName = "hlsl.fx";
    for (auto _ : state) {
        glow::effect::EffectDescription effect;
        std::string diagnostics;
        if (!glow::effect::compileEffect(source, options, effect, diagnostics)) {
            state.SkipWithError(diagnostics.c_str());
            return;
        }
        benchmark::DoNotOptimize(effect.shaders.data());
    }
}
BENCHMARK(CompileDemoEffect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
