/*
 * Turns the command line into an Options value, picks the number of draws to time and prints the
 * outcome of a run. Arguments overwrite the defaults one by one, and the count is then worked out
 * from the measured time of a single draw unless a fixed number was given. The report computes the
 * probe points again from the size in the options, so the values passed in must have been read at
 * that size and in that order.
 */
#include "race_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace race {

bool parseOptions(int argc, char** argv, Options& options, bool deviceSide)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that lacks its value at the end of the line matches no branch and ends in the
        // usage message.
        bool hasValue = i + 1 < argc;
        if (a == "--list") {
            options.list = true;
        } else if (a == "--program" && hasValue) {
            options.program = argv[++i];
        } else if (a == "--format" && hasValue) {
            std::string f = argv[++i];
            if (f != "float" && f != "argb8") return false;
            options.floatTarget = f == "float";
        } else if (a == "--size" && hasValue) {
            // Text that is not a number reads as 0 and so becomes 16, the least size.
            options.size = std::max(16, std::atoi(argv[++i]));
        } else if (a == "--threads" && hasValue && deviceSide) {
            options.threads = std::atoi(argv[++i]);
        } else if (a == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (a == "--iterations" && hasValue) {
            // Kept at 1 or more, because 0 means that the count is to be worked out.
            options.iterations = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--wait-each") {
            options.waitEach = true;
        } else if (a == "--source" && hasValue) {
            options.source = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s --program NAME [--format float|argb8] [--size N]%s [--seconds S] "
                                 "[--iterations N] [--wait-each] [--source DIR] | --list\n",
                         argv[0], deviceSide ? " [--threads N]" : "");
            return false;
        }
    }
    if (!options.list && options.program.empty()) {
        std::fprintf(stderr, "%s: --program or --list is needed\n", argv[0]);
        return false;
    }
    return true;
}

void listPrograms()
{
    for (const Program& p : programs()) std::printf("%s %s\n", p.name.c_str(), familyName(p.family));
}

int timedCount(const Options& options, double oneDrawMilliseconds)
{
    if (options.iterations > 0) return options.iterations;
    // With 0.5 seconds and a 2 ms draw this gives 250. The floor of 0.001 ms prevents a division
    // by zero.
    double count = std::ceil(options.seconds * 1000.0 / std::max(oneDrawMilliseconds, 1e-3));
    // Limiting the value while it is still a double keeps the conversion to int in range; a 0.1 ms
    // draw asks for 5000 and gets 2000.
    return int(std::clamp(count, 3.0, 2000.0));
}

void printResult(const char* side, const Program& program, const Options& options, int count, double milliseconds,
                 const std::vector<float>& probeValues)
{
    std::printf("RESULT side=%s program=%s format=%s size=%d threads=%d iterations=%d wait=%s ms=%.4f tolerance=%g\n",
                side, program.name.c_str(), options.floatTarget ? "float" : "argb8", options.size, options.threads, count,
                options.waitEach ? "each" : "last", milliseconds, program.tolerance);
    std::vector<Probe> at = probes(options.size);
    // Stops at the last probe that has all four values, so a short list prints fewer lines.
    for (size_t i = 0; i < at.size() && 4 * i + 3 < probeValues.size(); ++i)
        std::printf("PROBE %d %d %.6f %.6f %.6f %.6f\n", at[i].x, at[i].y, probeValues[4 * i], probeValues[4 * i + 1],
                    probeValues[4 * i + 2], probeValues[4 * i + 3]);
}

bool readFile(const std::string& path, std::string& text)
{
    // Binary mode passes the bytes on unchanged. If the file does not open, text keeps its old
    // content.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace race
