// Plays the headless script: commands become input for the window manager; waits hold the
// script until enough frames were presented or enough clock time passed.
//
// Rules that keep whole-program runs from hanging (besides frame ticks, see backend.h):
// - A wait reached while the program blocks for messages cannot be met by frames (none come
//   while it waits), so a frame wait ends there with a note, and a time wait jumps the
//   virtual clock (or sleeps the real one) to its end.
// - When the script has ended, pumping reports that no input can arrive again; the window
//   manager then ends a program that waits for messages (see its message queue).
#include "win32/backend/backend_internal.h"
#include "win32/backend/headless/headless.h"
#include "win32/backend/script.h"

#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>

namespace glow::backend {
namespace {

struct Player {
    bool started = false;
    std::vector<ScriptStep> steps;
    size_t next = 0;
    bool waiting = false;  // the step at `next` is a wait that has begun
    uint64_t frameTarget = 0;
    double timeTarget = 0.0;
    uint64_t frames = 0;      // presented frames
    uint64_t ticks = 0;       // frame ticks (see backend.h)
    std::string capturePath;  // written at the next present
    // Between 'drag begin' and 'drag end': the drag starts at its first step.
    bool inDrag = false, dragStarted = false;
};

Player& player()
{
    static Player state;
    return state;
}

// The setting names a file unless it holds a command separator or names nothing that
// exists; then it is the script itself. A file that exists but cannot be used is an error.
bool scriptText(const char* setting, std::string& text, std::string& error)
{
    text = setting;
    if (std::string_view(setting).find_first_of(";\n") != std::string_view::npos)
        return true;
    kernel::InputFile file = kernel::readInputFile(setting, kernel::kScriptFile);
    if (file.refusal == kernel::InputFile::Refusal::Missing)
        return true;
    if (!file) {
        error = file.reason;
        return false;
    }
    text = std::move(file.bytes);
    return true;
}

void pressKey(UINT key, bool down)
{
    bool wasDown = keyIsDown(key);
    noteKey(key, down);
    if (InputSink* sink = inputSink())
        sink->keyEvent(nullptr, key, down, wasDown);
}

void playKey(const ScriptStep& step)
{
    const KeyModifiers& m = step.modifiers;
    if (step.action != KeyAction::Up) {
        if (m.alt) pressKey(VK_MENU, true);
        if (m.ctrl) pressKey(VK_CONTROL, true);
        if (m.shift) pressKey(VK_SHIFT, true);
        pressKey(step.virtualKey, true);
    }
    if (step.action != KeyAction::Down) {
        pressKey(step.virtualKey, false);
        if (m.shift) pressKey(VK_SHIFT, false);
        if (m.ctrl) pressKey(VK_CONTROL, false);
        if (m.alt) pressKey(VK_MENU, false);
    }
}

// Inside 'drag begin' ... 'drag end' the first step starts the drag; outside, each step is a
// drag of its own.
void playDragStep(const ScriptStep& step, InputSink& sink)
{
    Player& p = player();
    bool sizing = step.kind == StepKind::Resize;
    if (p.inDrag && !p.dragStarted) {
        p.dragStarted = true;
        sink.dragStarted(nullptr, sizing);
    }
    if (sizing)
        sink.resizeByUser(nullptr, step.x, step.y);
    else
        sink.moveByUser(nullptr, {step.x, step.y});
}

void deliver(const ScriptStep& step)
{
    InputSink* sink = inputSink();
    // Keys change the key table even with no window to receive them.
    if (!sink && step.kind != StepKind::Capture && step.kind != StepKind::Key) {
        glow::logFailure(glow::Area::Backend, glow::Reason::WrongState,
                         "headless", "script line " + std::to_string(step.line) + ": \"" + step.text +
                                           "\" has no window manager to go to");
        return;
    }
    switch (step.kind) {
    case StepKind::Key: playKey(step); break;
    case StepKind::Move:
    case StepKind::Resize: playDragStep(step, *sink); break;
    case StepKind::DragBegin: player().inDrag = true; break;
    case StepKind::DragEnd:
        if (std::exchange(player().dragStarted, false))
            sink->dragEnded(nullptr);
        player().inDrag = false;
        break;
    case StepKind::Minimize: sink->sizeCommand(nullptr, SizeEvent::Minimize); break;
    case StepKind::Maximize: sink->sizeCommand(nullptr, SizeEvent::Maximize); break;
    case StepKind::Restore: sink->sizeCommand(nullptr, SizeEvent::Restore); break;
    case StepKind::FocusLost:
    case StepKind::FocusGained: {
        bool gained = step.kind == StepKind::FocusGained;
        HWND window = activeWindow();
        noteFocus(window, gained);
        sink->focusChanged(window, gained);
        break;
    }
    case StepKind::Close: sink->closeBox(nullptr); break;
    case StepKind::Menu: sink->menuCommand(nullptr, step.commandId); break;
    case StepKind::Capture: {
        player().capturePath = step.path;
        // A run that ends before the next frame would otherwise lose the capture silently.
        static bool watching = (std::atexit([] {
                                    if (!player().capturePath.empty())
                                        glow::logFailure(glow::Area::Backend, glow::Reason::WrongState,
                                                         "headless", "capture " + player().capturePath +
                                                                           " was not written: no frame was presented after it");
                                }),
                                true);
        (void)watching;
        break;
    }
    case StepKind::WaitFrames:
    case StepKind::WaitSeconds: break;
    }
}

// True when the wait at `next` is over; begins it on first sight.
bool waitIsOver(Player& p, const ScriptStep& step)
{
    if (!p.waiting) {
        p.waiting = true;
        p.frameTarget = p.ticks + step.frames;
        p.timeTarget = kernel::clockSeconds() + step.seconds;
    }
    if (step.kind == StepKind::WaitFrames)
        return p.ticks >= p.frameTarget;
    return kernel::clockSeconds() >= p.timeTarget;
}

// The program waits for messages, so the wait cannot be met by frames: end it now.
void finishBlockedWait(Player& p, const ScriptStep& step)
{
    if (step.kind == StepKind::WaitFrames) {
        glow::logFailure(glow::Area::Backend, glow::Reason::MalformedInput,
                         "headless", "script line " + std::to_string(step.line) + ": \"" + step.text +
                                           "\" ends early: the program waits for messages, so no frame can come");
        return;
    }
    double remaining = p.timeTarget - kernel::clockSeconds();
    if (remaining <= 0.0)
        return;
    if (kernel::virtualClockActive())
        kernel::advanceVirtualClock(remaining);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
}

void ensureStarted()
{
    if (player().started)
        return;
    if (!startHeadlessScript())
        std::exit(2);
}

}  // namespace

bool startHeadlessScript()
{
    Player& p = player();
    if (p.started)
        return true;
    p.started = true;
    const char* setting = std::getenv("GLOW_SCRIPT");
    if (!setting || !*setting)
        return true;
    std::string text, error;
    if (!scriptText(setting, text, error)) {
        glow::logFailure(glow::Area::Backend, glow::Reason::UnreadableFile, "headless", "GLOW_SCRIPT: " + error);
        return false;
    }
    ScriptParse parsed = parseScript(text);
    if (!parsed.ok()) {
        glow::logFailure(glow::Area::Backend, glow::Reason::MalformedInput, "headless", "GLOW_SCRIPT " + parsed.error);
        return false;
    }
    p.steps = std::move(parsed.steps);
    return true;
}

void playScript(std::vector<ScriptStep> steps)
{
    Player& p = player();
    p.started = true;
    p.steps = std::move(steps);
    p.next = 0;
    p.waiting = false;
    p.inDrag = p.dragStarted = false;
}

size_t pendingScriptSteps()
{
    const Player& p = player();
    return p.steps.size() - p.next;
}

bool pumpHeadlessScript(bool mayWait)
{
    ensureStarted();
    Player& p = player();
    while (p.next < p.steps.size()) {
        const ScriptStep& step = p.steps[p.next];
        bool isWait = step.kind == StepKind::WaitFrames || step.kind == StepKind::WaitSeconds;
        if (!isWait) {
            ++p.next;
            deliver(step);
            return true;
        }
        if (!waitIsOver(p, step)) {
            if (!mayWait)
                return true;
            finishBlockedWait(p, step);
        }
        p.waiting = false;
        ++p.next;
    }
    return false;
}

void framePresented(const uint32_t* pixels, int width, int height, int pitchBytes)
{
    Player& p = player();
    ++p.frames;
    if (!p.capturePath.empty()) {
        writePng(p.capturePath, pixels, width, height, pitchBytes);
        p.capturePath.clear();
    }
}

}  // namespace glow::backend

namespace glow::backend {

uint64_t presentedFrameCount() { return player().frames; }
uint64_t frameTickCount() { return player().ticks; }

void headlessQueueFoundEmpty()
{
    ++player().ticks;
    kernel::advanceVirtualFrame();
}

}  // namespace glow::backend
