#pragma once

#include "wait_until.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace me::test {

// A child process started from a program with arguments, talking over its stdin and stdout.
// It is killed and reaped when the object ends.
class HelperProcess {
public:
    explicit HelperProcess(const std::vector<std::string>& arguments);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The next line of its output without the line end; empty when it ended or took longer
    // than timeoutMs.
    std::string readLine(int timeoutMs = 10000);
    // Closes its stdin, which tells the helpers here to finish.
    void closeInput();
    void kill(int signal);
    // Waits for it to end; its exit status as waitpid gives it. One still running after the
    // limit fails the test and is killed.
    int wait(std::chrono::milliseconds limit = kWaitLimit);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

// For the helper programs themselves: returns when the test closes their stdin.
void waitForEndOfInput();

} // namespace me::test
