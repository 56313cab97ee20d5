// The xinfo tool: its summary of ufo.x, and the error line and status for a broken file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

// Outcome of one run: what the tool printed on standard output and its exit status, or -1 when
// there is no exit status to report.
struct ToolRun {
    std::string output;
    int status;
};

ToolRun runXinfo(const std::string& file)
{
    // Only standard output reaches the pipe, so an expected error line has to be printed there.
    // The file name goes into the shell command unquoted and must not contain spaces or shell
    // characters.
    const std::string command = std::string(GLOW_BINARY_DIR) + "/xinfo " + file + " 2>/dev/null";
    ToolRun run{{}, -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = pclose(pipe);
    // A tool killed by a signal has no exit code; -1 keeps it apart from the 0 and 1 the tests
    // expect.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Xinfo, SummarisesTheModel)
{
    const ToolRun run = runXinfo("ufo.x");
    ASSERT_EQ(run.status, 0) << run.output;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(run.output.rfind("vertices 3413\nfaces 5184\nmaterials 5\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("material 0 diffuse 0.120 0.140 0.200 1.000 texture ufo_hull.png"), std::string::npos);
    EXPECT_NE(run.output.find("attribute table 5\n"), std::string::npos);
    // The last subset ends at 5120 + 64 = 5184, the face count of the summary.
    EXPECT_NE(run.output.find("subset 4 faces 5120+64"), std::string::npos) << run.output;
}

TEST(Xinfo, ReportsTheErrorCodeAndFails)
{
    const std::string broken = testing::TempDir() + "xinfo_broken.x";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool opens it. The mesh announces three vertices but supplies one.
    std::ofstream(broken) << "xof 0303txt 0032\nMesh { 3; 0;0;0;; }\n";
    const ToolRun bad = runXinfo(broken);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, "error D3DXLoadMeshFromXA: 0x88760b59 D3DXERR_INVALIDDATA\n");
    const ToolRun missing = runXinfo("no_such_file.x");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "error D3DXLoadMeshFromXA: 0x80070002 ERROR_FILE_NOT_FOUND\n") << missing.output;
}

}  // namespace
