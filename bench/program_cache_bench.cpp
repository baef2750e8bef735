// First-frame cost of a fresh process with and without the compiled-program cache. Each
// measurement runs first-frame-child in a process of its own with PoCL's kernel cache off:
// inside one process PoCL keeps what it compiled, which would hide the cost.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "me-cache-bench-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// Seconds the child took, or a negative value when it failed.
double runChild(const fs::path& dataFolder) {
    const Folder poclCache;
    std::vector<std::string> env = {"XDG_DATA_HOME=" + dataFolder.string(),
                                    "POCL_CACHE_DIR=" + poclCache.path.string(),
                                    "POCL_KERNEL_CACHE=0", "ME_OPENCL_ACCEPT_CPU=1"};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("POCL_", 0) != 0 &&
            entry.rfind("ME_OPENCL_ACCEPT_CPU=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = ME_FIRST_FRAME_CHILD;
    char* argv[] = {program, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// (a) an empty cache folder, (b) a folder an earlier process filled; the goal is b / a <= 0.1.
void BM_FirstFrame(benchmark::State& state) {
    double withoutCache = 0, withCache = 0;
    for (auto _ : state) {
        const Folder empty, filled;
        const double a = runChild(empty.path);
        const double fill = runChild(filled.path);
        const double b = runChild(filled.path);
        if (a < 0 || fill < 0 || b < 0) {
            state.SkipWithError("first-frame-child failed (no OpenCL device?)");
            return;
        }
        withoutCache += a;
        withCache += b;
        state.SetIterationTime(a + b);
    }
    const double n = double(state.iterations());
    state.counters["withoutCache_ms"] = 1000 * withoutCache / n;
    state.counters["withCache_ms"] = 1000 * withCache / n;
    state.counters["ratio"] = withCache / withoutCache;
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
