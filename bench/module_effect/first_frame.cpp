/*
 * Runs effect-host as a child process and reads its frame times from its standard output.
 * timeFirstFrame makes two scratch folders, builds the child's environment and arguments, spawns
 * it with stdout sent to a file, waits for its exit and then scans that file for the timing line.
 * Failures come back as text in ClipTiming::error with both times negative.
 */
#include "first_frame.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace me::bench {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "me-first-frame-XXXXXX").string();
    // mkdtemp rewrites the X's of pattern in place. On failure path stays empty, which the
    // destructor and timeFirstFrame both test.
    if (mkdtemp(pattern.data()))
        path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty())
        fs::remove_all(path, ignored);
}

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The child's environment: ours without the variables the run sets itself, and with the
// system's OpenCL loader.
std::vector<std::string> childEnvironment(const fs::path& data, const fs::path& pocl) {
    std::vector<std::string> env = {"XDG_DATA_HOME=" + data.string(),
                                    "POCL_CACHE_DIR=" + pocl.string(), "ME_OPENCL_ACCEPT_CPU=1"};
    // Dropping inherited entries with these prefixes leaves a single value for each variable set
    // above, whatever this process was started with.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!startsWith(entry, "XDG_DATA_HOME=") && !startsWith(entry, "POCL_") &&
            !startsWith(entry, "ME_OPENCL_"))
            env.push_back(entry);
    }
    return env;
}

} // namespace

ClipTiming timeFirstFrame(const fs::path& dataFolder, int width, int height) {
    ClipTiming timing;
    const ScratchFolder pocl, frames;
    if (pocl.path.empty() || frames.path.empty()) {
        timing.error = "no temporary folder";
        return timing;
    }
    std::vector<std::string> env = childEnvironment(dataFolder, pocl.path);
    std::vector<std::string> args = {ME_EFFECT_HOST,
                                     "--size",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "--output",
                                     frames.path.string(),
                                     "--timing",
                                     "render:3"};
    // Both lists hold pointers into env and args, so neither of those may change before the spawn;
    // the closing null ends each list.
    std::vector<char*> envp, argv;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const fs::path out = frames.path / "stdout.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn skips the wait, since there is no child to wait for. A child ended by a
    // signal counts as failed too.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        timing.error = "effect-host failed";
        return timing;
    }
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (std::sscanf(line.c_str(), "timing: first frame %lf ms, median of the rest %lf ms",
                        &timing.firstMs, &timing.medianMs) == 2)
            return timing;
    timing.error = "effect-host printed no timing line";
    // sscanf may have stored the first number of a line that lacks the second, so both go back to
    // negative.
    timing.firstMs = timing.medianMs = -1.0;
    return timing;
}

} // namespace me::bench
