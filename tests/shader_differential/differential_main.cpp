// The long run: judges a range of seeds, reduces each failing program and writes one line per
// seed to the results file; the smallest program of each fault class goes to the output folder.
//   shader_differential --from N --count M [--results FILE] [--out DIR] [--progress FILE]
//   shader_differential --show SEED      prints the program, its verdict and its reduction
// scripts/shader-differential drives it, restarts it past a crashing seed and sums up.
#include "differential.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

using namespace glow::differential;

namespace {

std::string slug(const std::string& s)
{
    std::string out;
    for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    while (out.find("__") != std::string::npos) out.replace(out.find("__"), 2, "_");
    return out.substr(0, 120);
}

// Keeps the shortest program seen for a class, also across restarts of this program.
void keepSmallest(const std::string& dir, const std::string& cls, const Program& p, const Outcome& o)
{
    const std::string path = dir + "/" + slug(cls) + ".fx";
    const std::string text = "// " + cls + "\n// " + o.detail + "\n" + toEffect(p);
    std::ifstream old(path);
    if (old) {
        std::string existing((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (existing.size() <= text.size()) return;
    }
    std::ofstream(path) << text;
}

}  // namespace

int main(int argc, char** argv)
{
    uint64_t from = 1, count = 100;
    std::string results, out, progress;
    bool show = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--from") from = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--count") count = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--results") results = argv[i + 1];
        else if (a == "--out") out = argv[i + 1];
        else if (a == "--progress") progress = argv[i + 1];
        else if (a == "--show") from = std::strtoull(argv[i + 1], nullptr, 10), show = true;
    }
    const Texture texture = makeTexture(1);
    DeviceRunner runner(texture);
    if (!runner.ready()) {
        std::fprintf(stderr, "shader_differential: no devices\n");
        return 2;
    }
    if (show) {
        const Program p = generate(from, seedIsPs20(from));
        const Outcome o = judge(p, texture, runner);
        std::printf("%s// %s: %s (%d lanes compared, %d skipped)\n", toEffect(p).c_str(), verdictName(o.verdict), o.detail.c_str(),
                    o.compared, o.skipped);
        const DeviceResult hal = runner.run(0, p, toEffect(p));
        const Evaluation ev = evaluate(p, texture);
        for (int x = 0; x < kTarget && hal.created; ++x) {
            const PixelReference& r = ev.pixels[static_cast<size_t>(x)];
            const float* got = &hal.pixels[static_cast<size_t>(x * 4)];
            std::printf("// pixel (%d,0): HAL %g %g %g %g, expected %g %g %g %g\n", x, got[0], got[1], got[2], got[3], r.value[0],
                        r.value[1], r.value[2], r.value[3]);
        }
        if (o.verdict == Verdict::Agree || o.verdict == Verdict::OverLimits) return 0;
        const Program reduced = minimize(p, texture, runner, o.verdict, errorCode(o.detail));
        const Outcome ro = judge(reduced, texture, runner);
        std::printf("\n// reduced, %s\n%s// %s\n", faultClass(reduced, ro).c_str(), toEffect(reduced).c_str(), ro.detail.c_str());
        return 0;
    }
    std::FILE* log = results.empty() ? stdout : std::fopen(results.c_str(), "a");
    const int progressFd = progress.empty() ? -1 : open(progress.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::map<std::string, int> verdicts;
    for (uint64_t seed = from; seed < from + count; ++seed) {
        if (progressFd >= 0) {
            // Written straight through, so a crash leaves the seed behind.
            const std::string line = std::to_string(seed) + "\n";
            if (pwrite(progressFd, line.data(), line.size(), 0) < 0) return 2;
        }
        const Program p = generate(seed, seedIsPs20(seed));
        const Outcome o = judge(p, texture, runner);
        ++verdicts[verdictName(o.verdict)];
        std::string cls = verdictName(o.verdict);
        if (o.verdict == Verdict::Mismatch || o.verdict == Verdict::Refused || o.verdict == Verdict::DevicesDiffer) {
            const Program reduced = minimize(p, texture, runner, o.verdict, errorCode(o.detail));
            const Outcome ro = judge(reduced, texture, runner);
            cls = faultClass(reduced, ro);
            if (!out.empty()) keepSmallest(out, cls, reduced, ro);
        }
        std::string constructs;
        for (const std::string& f : features(p)) constructs += (constructs.empty() ? "" : " ") + f;
        std::fprintf(log, "%llu\t%s\t%s\t%d\t%d\t%s\t%s\n", static_cast<unsigned long long>(seed), verdictName(o.verdict), cls.c_str(),
                     o.compared, o.skipped, o.detail.c_str(), constructs.c_str());
        std::fflush(log);
    }
    if (log != stdout) std::fclose(log);
    if (progressFd >= 0) close(progressFd);
    return 0;
}
