// One generated program judged on both devices against the evaluator, the reduction of a
// failing program to a small one with the same failure, and the name of its fault class.
#pragma once

#include "device_runner.h"
#include "evaluator.h"
#include "program.h"

#include <string>

namespace glow::differential {

enum class Verdict {
    Agree,
    OverLimits,    // refused for a profile limit (slots, registers, dependent reads): not a fault
    Refused,       // refused for anything else: a well-formed program must compile
    Mismatch,      // a device's pixels differ from the evaluator beyond the tolerance
    DevicesDiffer, // both compiled, HAL and REF disagree with each other beyond the tolerance
    Unjudged,      // the tree is broken (only reductions make such trees)
};

const char* verdictName(Verdict v);

struct Outcome {
    Verdict verdict = Verdict::Agree;
    std::string detail;  // the compiler's first error, or the first differing pixel
    int compared = 0;    // pixel lanes compared
    int skipped = 0;     // pixel lanes too close to call
};

Outcome judge(const Program& p, const Texture& t, DeviceRunner& runner);

// Greedy reduction: drops statements, flattens branches and loops and replaces expressions
// by their operands or literals while the verdict stays the same.
Program minimize(const Program& p, const Texture& t, DeviceRunner& runner, Verdict keep, const std::string& refusal);

// A short name grouping failures that likely share a cause: the verdict, the compiler's
// error number for refusals, and the constructs left in the reduced program.
std::string faultClass(const Program& reduced, const Outcome& o);

// The error number of a compiler message ("X3500"), or empty.
std::string errorCode(const std::string& errors);

}  // namespace glow::differential
