// Tokens of a preprocessed resource script, and the preprocessor that makes them.
#pragma once

#include "rc_compiler.h"

#include <map>

namespace glow::rc {

enum class TokenKind { Identifier, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;   // identifier, punctuation, or the decoded string
    int64_t value = 0;  // numbers
    std::string file;
    int line = 0;
};

struct CompileError {
    Diagnostic diagnostic;
};

// Splits one line into tokens; throws CompileError on a malformed token.
std::vector<Token> tokenizeLine(std::string_view line, const std::string& file, int lineNumber);

// Runs the preprocessor over the script and returns its tokens, macros expanded.
std::vector<Token> preprocess(std::string_view text, const Options& options);

// Evaluates a constant expression of tokens (numbers, + - * / % | & ^ ~ ! << >> comparisons,
// && ||, parentheses); `at` advances past it. Throws CompileError.
int64_t evaluate(const std::vector<Token>& tokens, size_t& at);

[[noreturn]] void fail(const Token& where, const std::string& message);
[[noreturn]] void fail(const std::string& file, int line, const std::string& message);

}  // namespace glow::rc

namespace glow::rc {
// Reads a file named by the script, relative to the script's folder.
std::optional<std::string> readScriptFile(const Options& options, const std::string& name);
}  // namespace glow::rc
