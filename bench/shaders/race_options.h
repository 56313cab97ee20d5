// The command line and the output lines both race binaries share, so the script reads them
// alike.
#pragma once

#include "race_programs.h"

#include <string>
#include <vector>

namespace race {

struct Options {
    std::string program;
    bool floatTarget = true;
    int size = 1024;
    int threads = 0;          // the device side only; 0: the device's default
    double seconds = 0.5;     // the least time the timed draws take
    int iterations = 0;       // 0: from the warm-up draw and `seconds`
    bool waitEach = false;     // wait for every timed draw to finish, not only the last
    std::string source = ".";  // the source tree, where the program files are
    bool list = false;
};

// False, after a usage line on standard error, when the arguments are wrong.
bool parseOptions(int argc, char** argv, Options& options, bool deviceSide);

// The program names with their families, one a line.
void listPrograms();

// How many draws to time, given how long one took.
int timedCount(const Options& options, double oneDrawMilliseconds);

// "RESULT side=... program=... ms=..." and one "PROBE x y r g b a" line per probe point.
void printResult(const char* side, const Program& program, const Options& options, int count, double milliseconds,
                 const std::vector<float>& probeValues);

// A whole text file, or false.
bool readFile(const std::string& path, std::string& text);

}  // namespace race
