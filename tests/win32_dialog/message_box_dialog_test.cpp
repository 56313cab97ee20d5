// Message boxes as modal dialogs (what a real display shows): the buttons of the box type,
// the default button for Enter, Esc for a lone OK or for Cancel.
#include "win32/backend/script.h"
#include "win32/user/dialog_manager.h"
#include "win32/user/user_test_hooks.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

struct BoxCase {
    const char* keys;
    std::vector<int> buttons;
    size_t defaultIndex;
    int answer;
};

TEST(MessageBoxDialog, AnswersWithTheButtonTheKeysPress)
{
    const BoxCase cases[] = {
        {"key press RETURN", {IDOK}, 0, IDOK},
        {"key press ESCAPE", {IDOK}, 0, IDOK},  // a lone OK answers Esc too
        {"key press RETURN", {IDYES, IDNO}, 1, IDNO},
        {"key press TAB; key press RETURN", {IDYES, IDNO}, 1, IDYES},  // Tab wraps to Yes, Enter presses it
        {"key press ESCAPE", {IDOK, IDCANCEL}, 0, IDCANCEL},
        {"key press alt+N", {IDYES, IDNO}, 0, IDNO},  // a button's mnemonic presses it
    };
    for (const BoxCase& c : cases) {
        glow::user::resetQueue();
        auto parsed = glow::backend::parseScript(c.keys);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        glow::backend::playScript(parsed.steps);
        std::vector<std::string> names;
        for (int id : c.buttons)
            names.push_back(id == IDOK ? "OK" : id == IDCANCEL ? "Cancel" : id == IDYES ? "&Yes" : "&No");
        int answer = glow::user::runMessageBoxDialog(nullptr, "First line\nSecond line", "Caption",
                                                     MB_ICONEXCLAMATION, c.buttons, names, c.defaultIndex);
        EXPECT_EQ(answer, c.answer) << c.keys;
        EXPECT_EQ(glow::backend::pendingScriptSteps(), 0u) << c.keys;
    }
    glow::backend::playScript({});
    glow::user::resetQueue();
}

}  // namespace
