// Parses headless scripts into steps; one function per command form.
#include "win32/backend/script.h"

#include <winuser.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace glow::backend {
namespace {

// Turns script text into a list of steps, or into an error that names the line. parseScript cuts
// the text into commands and splits each into words; parseCommand fills a step from them, and
// checkDragNesting then tests that step against the drag state carried from one command to the
// next. The first error ends the parse. Key names go through virtualKeyFromName, which can also be
// called on its own.
std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The results are views into the caller's text, so that text must outlive them. Runs of white
// space count as one gap, and blank text gives an empty list.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> result;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        // After trailing white space both positions are at the end of the text; this test keeps an
        // empty word out of the list.
        if (end > at)
            result.push_back(text.substr(at, end - at));
        at = end;
    }
    return result;
}

// The whole text must be a number: "12x" fails because the conversion stops at the x, and an empty
// text, a leading '+' or a value too large for int fails too. A minus sign is accepted, so callers
// check the range themselves.
bool parseInt(std::string_view text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

struct NamedKey {
    const char* name;
    UINT key;
};
// Names must be in upper case, since the name looked up is raised to upper case before it is
// compared. Several names may share a key, such as ESC and ESCAPE.
constexpr NamedKey kKeyNames[] = {
    {"BACK", VK_BACK}, {"BACKSPACE", VK_BACK}, {"TAB", VK_TAB}, {"CLEAR", VK_CLEAR}, {"RETURN", VK_RETURN},
    {"ENTER", VK_RETURN}, {"SHIFT", VK_SHIFT}, {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL}, {"MENU", VK_MENU},
    {"ALT", VK_MENU}, {"PAUSE", VK_PAUSE}, {"CAPITAL", VK_CAPITAL}, {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE},
    {"SPACE", VK_SPACE}, {"PRIOR", VK_PRIOR}, {"PAGEUP", VK_PRIOR}, {"NEXT", VK_NEXT}, {"PAGEDOWN", VK_NEXT},
    {"END", VK_END}, {"HOME", VK_HOME}, {"LEFT", VK_LEFT}, {"UP", VK_UP}, {"RIGHT", VK_RIGHT}, {"DOWN", VK_DOWN},
    {"SNAPSHOT", VK_SNAPSHOT}, {"INSERT", VK_INSERT}, {"DELETE", VK_DELETE}, {"LWIN", VK_LWIN}, {"RWIN", VK_RWIN},
    {"APPS", VK_APPS}, {"MULTIPLY", VK_MULTIPLY}, {"ADD", VK_ADD}, {"SUBTRACT", VK_SUBTRACT},
    {"DECIMAL", VK_DECIMAL}, {"DIVIDE", VK_DIVIDE}, {"NUMLOCK", VK_NUMLOCK}, {"SCROLL", VK_SCROLL},
    {"LSHIFT", VK_LSHIFT}, {"RSHIFT", VK_RSHIFT}, {"LCONTROL", VK_LCONTROL}, {"RCONTROL", VK_RCONTROL},
    {"LMENU", VK_LMENU}, {"RMENU", VK_RMENU}, {"OEM_1", VK_OEM_1}, {"OEM_PLUS", VK_OEM_PLUS},
    {"OEM_COMMA", VK_OEM_COMMA}, {"OEM_MINUS", VK_OEM_MINUS}, {"OEM_PERIOD", VK_OEM_PERIOD}, {"OEM_2", VK_OEM_2},
    {"OEM_3", VK_OEM_3},
};

// "10f" → 10 frames; "1.5s" → 1.5 seconds.
bool parseWait(std::string_view amount, ScriptStep& step)
{
    // The shortest valid amount is one digit and a unit, so a bare "f" or "s" stops here.
    if (amount.size() < 2)
        return false;
    char unit = amount.back();
    // strtod needs a terminated string, which a view into the script does not give; hence the copy
    // without the unit.
    std::string number(amount.substr(0, amount.size() - 1));
    if (unit == 'f') {
        int frames = 0;
        if (!parseInt(number, frames) || frames < 0)
            return false;
        step.kind = StepKind::WaitFrames;
        step.frames = uint64_t(frames);
        return true;
    }
    if (unit == 's') {
        char* end = nullptr;
        double seconds = std::strtod(number.c_str(), &end);
        // Longer than a day is a typing error, and would not fit the clock's counter.
        if (number.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0 || seconds > 86400.0)
            return false;
        step.kind = StepKind::WaitSeconds;
        step.seconds = seconds;
        return true;
    }
    return false;
}

// "[alt+][ctrl+][shift+]NAME"
bool parseKeyChord(std::string_view chord, ScriptStep& step)
{
    // Each turn takes one prefix off the front. "alt+shift+F4" sets alt, then shift, and leaves
    // "F4" for the key lookup. A '+' at the very end is not treated as a separator, so "alt+" goes
    // to the lookup whole and is rejected there as an unknown key.
    for (;;) {
        size_t plus = chord.find('+');
        if (plus == std::string_view::npos || plus + 1 == chord.size())
            break;
        std::string prefix = upper(chord.substr(0, plus));
        if (prefix == "ALT") step.modifiers.alt = true;
        else if (prefix == "CTRL" || prefix == "CONTROL") step.modifiers.ctrl = true;
        else if (prefix == "SHIFT") step.modifiers.shift = true;
        else return false;
        chord.remove_prefix(plus + 1);
    }
    auto key = virtualKeyFromName(chord);
    if (!key)
        return false;
    step.virtualKey = *key;
    return true;
}

// Returns an error text, or empty when the command parsed into step.
std::string parseCommand(const std::vector<std::string_view>& w, ScriptStep& step)
{
    // Needs at least one word, which parseScript makes sure of. Commands and their fixed words are
    // matched in lower case only; key names and modifiers take either case.
    const std::string verb(w[0]);
    // Counts the words after the verb. It has to come first in each condition below, because it is
    // what makes reading w[1] and w[2] valid.
    auto arity = [&](size_t count) { return w.size() == count + 1; };
    if (verb == "wait") {
        if (!arity(1) || !parseWait(w[1], step))
            return "expected 'wait <N>f' or 'wait <seconds>s'";
    } else if (verb == "key") {
        if (!arity(2))
            return "expected 'key down|up|press <key>'";
        if (w[1] == "down") step.action = KeyAction::Down;
        else if (w[1] == "up") step.action = KeyAction::Up;
        else if (w[1] == "press") step.action = KeyAction::Press;
        else return "expected down, up or press after 'key'";
        step.kind = StepKind::Key;
        if (!parseKeyChord(w[2], step))
            return "unknown key '" + std::string(w[2]) + "'";
    } else if (verb == "move" || verb == "resize") {
        step.kind = verb == "move" ? StepKind::Move : StepKind::Resize;
        // Both commands share x and y: a position for move, where negative values are fine, and a
        // client size for resize, where they are refused just below.
        if (!arity(2) || !parseInt(w[1], step.x) || !parseInt(w[2], step.y))
            return "expected '" + verb + " <int> <int>'";
        if (step.kind == StepKind::Resize && (step.x < 0 || step.y < 0))
            return "a size cannot be negative";
    } else if (verb == "drag") {
        if (!arity(1) || (w[1] != "begin" && w[1] != "end"))
            return "expected 'drag begin' or 'drag end'";
        step.kind = w[1] == "begin" ? StepKind::DragBegin : StepKind::DragEnd;
    } else if (verb == "minimize" || verb == "maximize" || verb == "restore" || verb == "close") {
        if (!arity(0))
            return "'" + verb + "' takes no argument";
        step.kind = verb == "minimize" ? StepKind::Minimize
                  : verb == "maximize" ? StepKind::Maximize
                  : verb == "restore"  ? StepKind::Restore
                                       : StepKind::Close;
    } else if (verb == "focus") {
        if (!arity(1) || (w[1] != "lost" && w[1] != "gained"))
            return "expected 'focus lost' or 'focus gained'";
        step.kind = w[1] == "lost" ? StepKind::FocusLost : StepKind::FocusGained;
    } else if (verb == "menu") {
        int id = 0;
        // The id must fit in 16 bits; the test is made on the int, before the conversion to
        // unsigned could hide a negative number.
        if (!arity(1) || !parseInt(w[1], id) || id < 0 || id > 0xFFFF)
            return "expected 'menu <command id 0..65535>'";
        step.kind = StepKind::Menu;
        step.commandId = UINT(id);
    } else if (verb == "capture") {
        if (!arity(1))
            return "expected 'capture <file.png>'";
        step.kind = StepKind::Capture;
        // Words end at white space, so a path with a space in it arrives as two arguments and has
        // already failed the count above.
        step.path = std::string(w[1]);
    } else {
        return "unknown command '" + verb + "'";
    }
    return {};
}

// A drag holds the pointer: it opens once, closes once, and only steps of the drag, waits
// and captures come between.
std::string checkDragNesting(const ScriptStep& step, bool& inDrag)
{
    switch (step.kind) {
    case StepKind::DragBegin:
        if (inDrag)
            return "a drag is already open";
        inDrag = true;
        return {};
    case StepKind::DragEnd:
        if (!inDrag)
            return "'drag end' without 'drag begin'";
        inDrag = false;
        return {};
    case StepKind::Move:
    case StepKind::Resize:
    case StepKind::WaitFrames:
    case StepKind::WaitSeconds:
    case StepKind::Capture: return {};
    // The remaining kinds, such as keys, focus and close, are fine outside a drag and refused
    // inside one. Move and resize are accepted in both places.
    default: return inDrag ? "only move, resize, wait and capture can come inside a drag" : std::string();
    }
}

}  // namespace

std::optional<UINT> virtualKeyFromName(std::string_view name)
{
    // "vk_escape", "VK_ESCAPE" and "Escape" all become "ESCAPE" here.
    std::string key = upper(name);
    if (key.starts_with("VK_"))
        key.erase(0, 3);
    // The virtual keys of letters and digits equal their upper-case ASCII codes, so 'a' gives
    // 0x41. This also settles "F" as the letter before function keys are tried.
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        return UINT(key[0]);
    if (key.size() >= 2 && key[0] == 'F') {
        int number = 0;
        // The codes of F1 to F24 are consecutive, so F2 is VK_F1 + 1. F0, F25 and a name such as
        // "FOO" fall through to the table and end as unknown.
        if (parseInt(std::string_view(key).substr(1), number) && number >= 1 && number <= 24)
            return UINT(VK_F1 + number - 1);
    }
    if (key.starts_with("NUMPAD") && key.size() == 7 && std::isdigit(static_cast<unsigned char>(key[6])))
        return UINT(VK_NUMPAD0 + (key[6] - '0'));
    for (const NamedKey& named : kKeyNames)
        if (key == named.name)
            return named.key;
    return std::nullopt;
}

ScriptParse parseScript(std::string_view text)
{
    ScriptParse result;
    int line = 1;
    size_t at = 0;
    bool inDrag = false;
    int dragLine = 0;
    // The <= allows one last pass with an empty command when the text is empty or ends in a
    // separator. With "a;b" the commands start at 0 and 2, then at becomes 4, past the size of 3,
    // and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find_first_of(";\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view command = text.substr(at, end - at);
        if (size_t hash = command.find('#'); hash != std::string_view::npos)
            command = command.substr(0, hash);
        auto w = words(command);
        if (!w.empty()) {
            ScriptStep step{};
            step.line = line;
            // The words are joined with single spaces, so messages show the command without its
            // original spacing.
            for (size_t i = 0; i < w.size(); ++i)
                step.text += (i ? " " : "") + std::string(w[i]);
            std::string error = parseCommand(w, step);
            if (error.empty())
                error = checkDragNesting(step, inDrag);
            // Kept so that a drag still open at the end of the text can be reported at the line
            // where it began.
            if (step.kind == StepKind::DragBegin)
                dragLine = line;
            // Steps parsed before the error stay in the result, so a caller must check ok() before
            // using them.
            if (!error.empty()) {
                result.error = "line " + std::to_string(line) + ": " + error + " in \"" + step.text + "\"";
                result.errorLine = line;
                return result;
            }
            result.steps.push_back(std::move(step));
        }
        if (end < text.size() && text[end] == '\n')
            ++line;
        at = end + 1;
    }
    if (inDrag) {
        result.error = "line " + std::to_string(dragLine) + ": 'drag begin' is never ended";
        result.errorLine = dragLine;
    }
    return result;
}

}  // namespace glow::backend
