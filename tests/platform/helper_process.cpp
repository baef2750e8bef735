/*
 * Runs a helper program as a child with its stdin and stdout on two pipes. The constructor starts
 * it, readLine collects its output in pending_ and cuts it into lines, and closing the input is
 * the sign to finish. wait reaps the child and resets pid_, which turns later kill and wait calls
 * into no-ops.
 */
#include "helper_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace me::test {

HelperProcess::HelperProcess(const std::vector<std::string>& arguments) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the child from inheriting the pipe ends themselves. With a copy of
    // toChild[1] it would hold its own stdin open and never see its end. The copies made by dup2
    // below do not carry the flag.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent gives up the child's ends; while it held fromChild[1], reading could not reach
    // the end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments.front());
    }
}

HelperProcess::~HelperProcess() {
    closeInput();
    if (output_ >= 0)
        ::close(output_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

std::string HelperProcess::readLine(int timeoutMs) {
    for (;;) {
        // Text after the line end stays for the next call: "held\nab" returns "held" and keeps
        // "ab".
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd poller{output_, POLLIN, 0};
        if (::poll(&poller, 1, timeoutMs) <= 0)
            return {};
        char buffer[256];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void HelperProcess::closeInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void HelperProcess::kill(int signal) {
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0)
        ::kill(pid_, signal);
}

int HelperProcess::wait(std::chrono::milliseconds limit) {
    int status = 0;
    if (pid_ <= 0)
        return status;
    const ::testing::AssertionResult ended = waitUntil(
        [&] {
            // WNOHANG keeps each try short so that the limit can take effect. An error other than
            // EINTR also ends the wait, and status then stays 0.
            const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
            return reaped == pid_ || (reaped < 0 && errno != EINTR);
        },
        limit);
    if (!ended) {
        ADD_FAILURE() << "helper process " << pid_ << " did not end: " << ended.message();
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The system may reuse a reaped id, so it must not be signalled again.
    pid_ = -1;
    return status;
}

void waitForEndOfInput() {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
}

} // namespace me::test
