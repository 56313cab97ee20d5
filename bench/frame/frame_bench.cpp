// Times the demo's frame loop: start the demo headless at 512 x 512, run a warm-up, then time
// whole revolutions of the model (360 frames each, as the yardstick does) through the
// framework's own frame step, and print the frame rate and the peak resident memory.
//
//   frame_bench [--threads N] [--ref] [--revolutions R | --frames F]
//
// --threads sets the HAL device's worker threads (GLOW_THREADS); --ref runs the reference
// device; --frames times F frames instead of whole revolutions (short runs for profilers). Run it from the media folder (it reads ufo.x and hlsl.fx there).
#include <windows.h>
#include <mmsystem.h>

#include "frame_timer.h"
#include "glow_app.h"

#include "d3d9/runtime/profile.h"
#include "win32/kernel/kernel.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char refOnlyProfile[] = "[adapter]\ndescription = Glow Reference-Only Machine\ndevices = REF\n";
constexpr int kFramesPerRevolution = 360;
constexpr int kWarmUpFrames = 30;

struct Options {
    int threads = 0;  // 0: the device's default
    bool reference = false;
    int revolutions = 1;
    int frames = 0;   // 0: whole revolutions
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--ref")
            options.reference = true;
        else if (arg == "--threads" && i + 1 < argc)
            options.threads = std::atoi(argv[++i]);
        else if (arg == "--revolutions" && i + 1 < argc)
            options.revolutions = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--frames" && i + 1 < argc)
            options.frames = std::max(1, std::atoi(argv[++i]));
        else
            return false;
    }
    return true;
}

void drainMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool runFrames(CGlowApp& app, int count)
{
    for (int i = 0; i < count; i++) {
        glow::kernel::advanceVirtualFrame();
        if (FAILED(app.renderStep()))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: frame_bench [--threads N] [--ref] [--revolutions R | --frames F]\n");
        return 2;
    }
    setenv("GLOW_BACKEND", "headless", 1);
    if (options.threads > 0)
        setenv("GLOW_THREADS", std::to_string(options.threads).c_str(), 1);
    if (options.reference)
        glow::d3d9::runtime::overrideProfileText(std::string(refOnlyProfile));
    // One revolution of the model (one radian per second) every 360 frames.
    glow::kernel::useVirtualClock(2.0 * M_PI / kFramesPerRevolution);

    CGlowApp app;
    if (FAILED(app.createWindowAndDevice(GetModuleHandleA(nullptr)))) {
        std::fprintf(stderr, "frame_bench: the demo did not start\n");
        return 1;
    }
    drainMessages();
    bool ok = runFrames(app, kWarmUpFrames);
    int frames = options.frames > 0 ? options.frames : kFramesPerRevolution * options.revolutions;
    auto begin = std::chrono::steady_clock::now();
    ok = ok && runFrames(app, frames);
    // Present waits for the device's pending work, so the last frame is complete here.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const char* tier = app.deviceCaps.DeviceType == D3DDEVTYPE_REF ? "REF" : "HAL";
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    drainMessages();
    if (!ok) {
        std::fprintf(stderr, "frame_bench: a frame failed\n");
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s threads=%s frames=%d seconds=%.3f fps=%.2f peak_rss_mb=%.1f\n", tier,
                options.threads > 0 ? std::to_string(options.threads).c_str() : "default", frames, seconds,
                frames / seconds, usage.ru_maxrss / 1024.0);
    return 0;
}
