// Constant expressions, by precedence climbing over the C operators scripts use.
#include "tokens.h"

namespace glow::rc {
namespace {

// Higher numbers bind tighter. 0 means the text is no binary operator, which ends the expression
// in binary.
int precedence(const std::string& op)
{
    if (op == "||") return 1;
    if (op == "&&") return 2;
    if (op == "|") return 3;
    if (op == "^") return 4;
    if (op == "&") return 5;
    if (op == "==" || op == "!=") return 6;
    if (op == "<" || op == ">" || op == "<=" || op == ">=") return 7;
    if (op == "<<" || op == ">>") return 8;
    if (op == "+" || op == "-") return 9;
    if (op == "*" || op == "/" || op == "%") return 10;
    return 0;
}

int64_t unary(const std::vector<Token>& tokens, size_t& at);

// Parses operators of at least the given precedence and folds them into left as it goes. The right
// side is parsed with p + 1, so equal operators group to the left: 10 - 4 - 3 gives 3. In 2 + 3 *
// 4 the right side takes 3 * 4 first.
int64_t binary(const std::vector<Token>& tokens, size_t& at, int minimum)
{
    int64_t left = unary(tokens, at);
    while (at < tokens.size() && tokens[at].kind == TokenKind::Punct) {
        const Token& op = tokens[at];
        int p = precedence(op.text);
        if (p == 0 || p < minimum)
            break;
        ++at;
        int64_t right = binary(tokens, at, p + 1);
        // Both sides are evaluated before the operator is applied, for || and && too, so 1 || 1 /
        // 0 is still an error.
        if ((op.text == "/" || op.text == "%") && right == 0)
            fail(op, "division by zero");
        if (op.text == "||") left = left || right;
        else if (op.text == "&&") left = left && right;
        else if (op.text == "|") left |= right;
        else if (op.text == "^") left ^= right;
        else if (op.text == "&") left &= right;
        else if (op.text == "==") left = left == right;
        else if (op.text == "!=") left = left != right;
        else if (op.text == "<") left = left < right;
        else if (op.text == ">") left = left > right;
        else if (op.text == "<=") left = left <= right;
        else if (op.text == ">=") left = left >= right;
        else if (op.text == "<<") left <<= (right & 63);
        else if (op.text == ">>") left >>= (right & 63);
        else if (op.text == "+") left += right;
        else if (op.text == "-") left -= right;
        else if (op.text == "*") left *= right;
        else if (op.text == "/") left /= right;
        else left %= right;
    }
    return left;
}

// Nesting deeper than this is no real script; it would only exhaust the stack.
constexpr int kMaxDepth = 256;
thread_local int depth = 0;

// Counts the nested calls of unary. Since binary recurses through unary, guarding that one
// function bounds both.
struct DepthGuard {
    explicit DepthGuard(const Token& where)
    {
        if (++depth > kMaxDepth) {
            // This guard's destructor won't run if fail throws from the constructor, so the count
            // is reset here. The outer guards then unwind and stop at 0, leaving the next
            // expression a fresh count.
            depth = 0;
            fail(where, "expression nested too deeply");
        }
    }
    ~DepthGuard() { depth = depth > 0 ? depth - 1 : 0; }
};

int64_t unary(const std::vector<Token>& tokens, size_t& at)
{
    // Errors need a token to point at: the current one, else the last one, else an empty one.
    DepthGuard guard(at < tokens.size() ? tokens[at] : (tokens.empty() ? Token{} : tokens.back()));
    if (at >= tokens.size())
        fail(tokens.empty() ? Token{} : tokens.back(), "expression expected");
    const Token& t = tokens[at];
    if (t.kind == TokenKind::Number) {
        ++at;
        return t.value;
    }
    if (t.kind == TokenKind::Identifier) {
        if (auto value = builtinConstant(t.text)) {
            ++at;
            return *value;
        }
        fail(t, "unknown name '" + t.text + "' in an expression");
    }
    if (t.kind == TokenKind::Punct) {
        // A prefix operator applies to the next operand alone, so -2 + 3 is 1. Parentheses start
        // again at the lowest precedence.
        ++at;
        if (t.text == "-") return -unary(tokens, at);
        if (t.text == "+") return unary(tokens, at);
        if (t.text == "~") return ~unary(tokens, at);
        if (t.text == "!") return !unary(tokens, at);
        if (t.text == "(") {
            int64_t value = binary(tokens, at, 1);
            if (at >= tokens.size() || tokens[at].text != ")")
                fail(t, "missing ')'");
            ++at;
            return value;
        }
    }
    // No return follows, so fail must not come back to its caller.
    fail(t, "expression expected, found '" + t.text + "'");
}

}  // namespace

// On return, at stands on the first token that isn't part of the expression: for 1 + 2 , 5
// starting at 0 the result is 3 and at is 3. The caller decides whether what follows is allowed.
int64_t evaluate(const std::vector<Token>& tokens, size_t& at) { return binary(tokens, at, 1); }

}  // namespace glow::rc
