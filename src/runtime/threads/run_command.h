#pragma once

#include <string>
#include <vector>

namespace me {

// Runs a program with its arguments (arguments[0] is looked up in PATH), without a shell, so
// no argument is ever read as shell syntax. Its standard output, and its error output when
// mergeErrors is set, are appended to output. exitCode is the program's exit status, 128 plus
// the signal when a signal ended it, or -1 when it could not be started. True only for a
// program that started and exited with 0.
bool runCommand(const std::vector<std::string>& arguments, bool mergeErrors, std::string& output,
                int& exitCode);

} // namespace me
