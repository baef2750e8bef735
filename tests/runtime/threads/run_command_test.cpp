/*
 * Runs real programs through runCommand and checks three results together: the return value, true
 * only for exit code 0 in these cases, the exit code and the collected output. The flag decides
 * whether error output is collected too.
 */
#include "runtime/threads/run_command.h"

#include <gtest/gtest.h>

namespace {

TEST(RunCommand, CollectsOutputAndExitCode) {
    std::string output;
    // A value that the program does not return shows that the code is really written.
    int code = 99;
    // The program receives a backslash and an n, and printf itself turns them into line breaks.
    EXPECT_TRUE(me::runCommand({"printf", "a\\nb\\n"}, false, output, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "a\nb\n");

    output.clear();
    EXPECT_FALSE(
        me::runCommand({"sh", "-c", "echo out; echo err >&2; exit 3"}, true, output, code));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(output, "out\nerr\n");

    output.clear();
    me::runCommand({"sh", "-c", "echo out; echo err >&2"}, false, output, code);
    EXPECT_EQ(output, "out\n");
}

// Arguments reach the program as they are: nothing is read as shell syntax.
TEST(RunCommand, ArgumentsAreNotShellSyntax) {
    std::string output;
    int code = 0;
    EXPECT_TRUE(me::runCommand({"echo", "$(id)", "; rm -rf /", "'\"", "*"}, false, output, code));
    EXPECT_EQ(output, "$(id) ; rm -rf / '\" *\n");
}

TEST(RunCommand, ProgramThatCannotStart) {
    std::string output;
    int code = 0;
    EXPECT_FALSE(me::runCommand({"/nonexistent/program"}, false, output, code));
    // No program ran, so there is no exit code and -1 stands in its place.
    EXPECT_EQ(code, -1);
    EXPECT_FALSE(me::runCommand({}, false, output, code));
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(output.empty());
}

TEST(RunCommand, KilledBySignal) {
    std::string output;
    int code = 0;
    // The shell sends signal 9 to itself, and the result follows the shell convention of 128 plus
    // the signal number, here 137.
    EXPECT_FALSE(me::runCommand({"sh", "-c", "kill -9 $$"}, false, output, code));
    EXPECT_EQ(code, 128 + 9);
}

} // namespace
