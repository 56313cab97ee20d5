// Whole-process runs of the sample program through the process entry, the headless display
// and its script: how the run ends, and what it says when it cannot go on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The outcome of one finished run: an exit code from 0 to 255, or -1 when the run did not end by a
// normal exit, plus what it wrote to stderr.
struct ProcessRun {
    int status;
    std::string errors;
};

ProcessRun runSample(const std::string& script)
{
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's log.
    std::string log = "/tmp/glow_sample_" + std::to_string(getpid()) + ".log";
    setenv("GLOW_BACKEND", "headless", 1);
    setenv("GLOW_CLOCK", "virtual:0.01", 1);
    setenv("GLOW_SCRIPT", script.c_str(), 1);
    std::string command = std::string(GLOW_BINARY_DIR) + "/tests/win32_entry/win32_sample_app 2> " + log;
    int raw = std::system(command.c_str());
    unsetenv("GLOW_SCRIPT");
    unsetenv("GLOW_CLOCK");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(log.c_str());
    // system() gives a wait status, not an exit code, so it has to be unpacked before it can be
    // compared with 2 or 3.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

TEST(SampleProcess, EndsWithItsQuitCodeWhenTheScriptClosesIt)
{
    const char* scripts[] = {"key press ESCAPE", "wait 5f; key press alt+X", "wait 0.5s; menu 40006",
                             "key press alt+F; key press X", "resize 300 200; wait 3f; close"};
    for (const char* script : scripts) {
        ProcessRun run = runSample(script);
        EXPECT_EQ(run.status, 0) << script << "\n" << run.errors;
    }
}

TEST(SampleProcess, MalformedScriptEndsTheRunAtOnceNamingTheLine)
{
    ProcessRun run = runSample("wait 1f\nkey press ESCAPE; jump 3");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("glow backend: malformed input: headless: GLOW_SCRIPT line 2: unknown command 'jump'"), std::string::npos)
        << run.errors;
}

TEST(SampleProcess, WaitingForInputAfterTheScriptEndedEndsWithCode3)
{
    // Minimizing makes the sample stop presenting and block in GetMessageA. No frame follows the
    // capture step and no input is left, so both complaints appear in one run.
    ProcessRun run = runSample("minimize; capture never.png");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.errors.find("message queue is empty and no input can arrive"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("capture never.png was not written: no frame was presented after it"),
              std::string::npos)
        << run.errors;
}

TEST(SampleProcess, CaptureWritesAPresentedFrame)
{
    std::string path = "/tmp/glow_sample_capture_" + std::to_string(getpid()) + ".png";
    // A file left by an earlier run would satisfy the signature check below.
    std::remove(path.c_str());
    ProcessRun run = runSample("wait 2f; capture " + path + "; wait 2f; key press ESCAPE");
    EXPECT_EQ(run.status, 0) << run.errors;
    std::ifstream png(path, std::ios::binary);
    // Zeroed so that an absent or short file compares as unequal. "PNG" sits in bytes 1 to 3 of
    // the signature, hence the offset below.
    char signature[4] = {};
    png.read(signature, 4);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG") << "no capture at " << path;
    std::remove(path.c_str());
}

}  // namespace
