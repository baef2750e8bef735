/*
 * Starts a child whose output goes into a pipe, reads that pipe to its end on the calling thread,
 * and only then collects the exit status. The order matters: a child that fills the pipe blocks
 * until it is drained, so waiting for its exit first could hang both sides.
 */
#include "runtime/threads/run_command.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace me {
namespace {

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

void closeQuietly(int fd) {
    if (fd >= 0)
        close(fd);
}

} // namespace

bool runCommand(const std::vector<std::string>& arguments, bool mergeErrors, std::string& output,
                int& exitCode) {
    exitCode = -1;
    if (arguments.empty())
        return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the original descriptors out of the child and of programs other threads
    // start meanwhile; the copies dup2 makes lose the flag and stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    FileActions actions;
    // The child reads nothing from the host's input and writes into the pipe.
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
    if (mergeErrors)
        posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDERR_FILENO);

    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ);
    // The parent's write end must go before the read loop, since read reports end of file only
    // once no write end is open.
    closeQuietly(pipeFds[1]);
    if (spawned != 0) {
        closeQuietly(pipeFds[0]);
        return false;
    }

    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    closeQuietly(pipeFds[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // For example, exit(3) gives 3, and death by SIGKILL (9) gives 137.
    if (WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exitCode = 128 + WTERMSIG(status);
    return exitCode == 0;
}

} // namespace me
