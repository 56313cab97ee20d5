/*
 * Feeds script texts to the parser and compares the resulting flat list of steps, or the error
 * with its line, against what is expected. Nothing is played here, so no window, queue or clock is
 * involved. Good scripts are checked step by step through the fields that belong to each kind, and
 * bad ones through tables of text, line and message. Drags get cases of their own because they
 * limit which steps may stand between their begin and end.
 */
#include "win32/backend/script.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

using glow::backend::KeyAction;
using glow::backend::parseScript;
using glow::backend::StepKind;

TEST(ScriptParser, ReadsEveryCommand)
{
    auto parsed = parseScript(
        "wait 10f; wait 1.5s\n"
        "key press ESCAPE; key down LEFT; key up left; key press alt+RETURN; key press ctrl+shift+F2\n"
        "move 10 -20; resize 640 480\n"
        "minimize; maximize; restore; focus lost; focus gained; close\n"
        "menu 40002; capture shot.png  # trailing comment\n");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const auto& s = parsed.steps;
    ASSERT_EQ(s.size(), 17u);
    EXPECT_EQ(s[0].kind, StepKind::WaitFrames);
    EXPECT_EQ(s[0].frames, 10u);
    EXPECT_EQ(s[1].kind, StepKind::WaitSeconds);
    EXPECT_DOUBLE_EQ(s[1].seconds, 1.5);
    EXPECT_EQ(s[2].kind, StepKind::Key);
    EXPECT_EQ(s[2].action, KeyAction::Press);
    EXPECT_EQ(s[2].virtualKey, UINT(VK_ESCAPE));
    EXPECT_EQ(s[3].action, KeyAction::Down);
    EXPECT_EQ(s[3].virtualKey, UINT(VK_LEFT));
    // "left" in lower case gives the same key as "LEFT" in the step before.
    EXPECT_EQ(s[4].action, KeyAction::Up);
    EXPECT_EQ(s[4].virtualKey, UINT(VK_LEFT));
    EXPECT_TRUE(s[5].modifiers.alt);
    EXPECT_FALSE(s[5].modifiers.ctrl);
    EXPECT_EQ(s[5].virtualKey, UINT(VK_RETURN));
    EXPECT_TRUE(s[6].modifiers.ctrl && s[6].modifiers.shift && !s[6].modifiers.alt);
    EXPECT_EQ(s[6].virtualKey, UINT(VK_F2));
    EXPECT_EQ(s[7].kind, StepKind::Move);
    EXPECT_EQ(s[7].y, -20);
    EXPECT_EQ(s[8].kind, StepKind::Resize);
    EXPECT_EQ(s[8].x, 640);
    EXPECT_EQ(s[8].y, 480);
    const StepKind plain[] = {StepKind::Minimize, StepKind::Maximize, StepKind::Restore,
                              StepKind::FocusLost, StepKind::FocusGained, StepKind::Close};
    // The six commands without a number or path sit at steps 9 to 14, in the order of the table.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(s[9 + i].kind, plain[i]);
    EXPECT_EQ(s[15].kind, StepKind::Menu);
    EXPECT_EQ(s[15].commandId, 40002u);
    EXPECT_EQ(s[16].kind, StepKind::Capture);
    EXPECT_EQ(s[16].path, "shot.png");
    EXPECT_EQ(s[16].line, 5);
}

TEST(ScriptParser, KeyNames)
{
    struct Case {
        const char* name;
        UINT key;
    };
    // Names match in either case, and the VK_ prefix is optional. Letters and digits have their
    // upper-case ASCII codes as virtual keys, so "z" gives 'Z'.
    const Case cases[] = {{"ESCAPE", VK_ESCAPE}, {"esc", VK_ESCAPE}, {"F12", VK_F12}, {"A", 'A'},
                          {"z", 'Z'},           {"7", '7'},          {"SPACE", VK_SPACE}, {"VK_UP", VK_UP},
                          {"NUMPAD3", VK_NUMPAD3}, {"DOWN", VK_DOWN}};
    for (const Case& c : cases) {
        auto key = glow::backend::virtualKeyFromName(c.name);
        ASSERT_TRUE(key) << c.name;
        EXPECT_EQ(*key, c.key) << c.name;
    }
    // Function keys end at F24, so F25 is refused just like a word that names no key.
    EXPECT_FALSE(glow::backend::virtualKeyFromName("F25"));
    EXPECT_FALSE(glow::backend::virtualKeyFromName("BANANA"));
}

TEST(ScriptParser, ErrorsNameTheLineAndStopParsing)
{
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"wait 10f\njump 3", 2, "unknown command 'jump'"},
        {"key press", 1, "expected 'key down|up|press <key>'"},
        {"key tap A", 1, "expected down, up or press"},
        {"key press meta+A", 1, "unknown key 'meta+A'"},
        {"\n\nwait 10", 3, "expected 'wait <N>f'"},
        {"wait -1f", 1, "expected 'wait <N>f'"},
        {"wait 1e300s", 1, "expected 'wait <N>f'"},
        {"wait 99999999999999999999f", 1, "expected 'wait <N>f'"},
        {"resize 10", 1, "expected 'resize <int> <int>'"},
        {"resize -1 20", 1, "cannot be negative"},
        {"focus away", 1, "expected 'focus lost' or 'focus gained'"},
        {"menu x", 1, "expected 'menu <command id"},
        {"close now", 1, "takes no argument"},
        {"capture", 1, "expected 'capture <file.png>'"},
        {"drag start", 1, "expected 'drag begin' or 'drag end'"},
        {"drag begin; resize 9 9\ndrag begin", 2, "a drag is already open"},
        {"resize 9 9\ndrag end", 2, "'drag end' without 'drag begin'"},
        {"drag begin\nkey press ESCAPE\ndrag end", 2, "only move, resize, wait and capture"},
        {"wait 1f\ndrag begin; resize 9 9; wait 2f", 2, "'drag begin' is never ended"},
    };
    for (const Case& c : cases) {
        auto parsed = parseScript(c.text);
        EXPECT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.errorLine, c.line) << c.text;
        EXPECT_NE(parsed.error.find(c.message), std::string::npos) << c.text << " → " << parsed.error;
        // The line has to be in the message text as well as in errorLine.
        EXPECT_NE(parsed.error.find("line " + std::to_string(c.line)), std::string::npos) << parsed.error;
    }
}

TEST(ScriptParser, ADragHoldsItsStepsWaitsAndCaptures)
{
    auto parsed = parseScript("drag begin; resize 300 200; wait 0.1s; move 5 6; capture a.png; drag end");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    std::vector<StepKind> kinds;
    for (const auto& step : parsed.steps)
        kinds.push_back(step.kind);
    // A drag is not nested: its begin and end are steps of their own in the same flat list, with
    // the inner steps between them in script order.
    EXPECT_EQ(kinds, (std::vector<StepKind>{StepKind::DragBegin, StepKind::Resize, StepKind::WaitSeconds,
                                            StepKind::Move, StepKind::Capture, StepKind::DragEnd}));
}

TEST(ScriptParser, EmptyTextAndCommentsGiveNoSteps)
{
    // Blank space, lone semicolons and a comment line are no commands, and a text made only of
    // them is no error.
    auto parsed = parseScript("  ;\n# nothing here\n;;");
    EXPECT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed.steps.empty());
}

}  // namespace
