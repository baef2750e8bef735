#pragma once

// Runs opencl-probe in a child process with its own folders and a chosen loader, and gives
// its output lines and the logs it left.

#include "env_override.h"
#include "helper_process.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace me::test {

struct ProbeResult {
    std::map<std::string, std::string> facts; // first word of a line -> the rest
    std::vector<std::string> lines;
    std::string fakeLog;  // entries the fake loader saw, one per line
    std::string traceLog; // the probe's trace log
    int exitStatus = -1;

    std::size_t count(const std::string& text, const std::string& line) const {
        std::size_t n = 0;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            n += l.find(line) != std::string::npos;
        return n;
    }
};

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `shared` null: the probe gets per-user folders of its own; else it uses that folder, so that
// probes run one after the other share the compiled-program cache.
inline ProbeResult runProbe(const std::string& library, std::vector<std::string> arguments = {},
                            const char* failure = nullptr, const TempDir* shared = nullptr) {
    const TempDir own;
    const TempDir& folder = shared ? *shared : own;
    const auto fakeLog = own.path() / "fake.log";
    const EnvOverride data("XDG_DATA_HOME", folder.path().c_str());
    const EnvOverride loader("ME_OPENCL_LIBRARY", library.c_str());
    const EnvOverride log("FAKE_OPENCL_LOG", fakeLog.c_str());
    const EnvOverride fail("FAKE_OPENCL_FAIL", failure);
    arguments.insert(arguments.begin(), ME_OPENCL_PROBE);
    ProbeResult result;
    {
        HelperProcess probe(arguments);
        for (std::string line = probe.readLine(60000); !line.empty();
             line = probe.readLine(60000)) {
            result.lines.push_back(line);
            const std::size_t space = line.find(' ');
            result.facts.emplace(line.substr(0, space),
                                 space == std::string::npos ? "" : line.substr(space + 1));
        }
        result.exitStatus = probe.wait();
    }
    // A sanitizer's finding in the child ends it with another status.
    EXPECT_EQ(result.exitStatus, 0) << "opencl-probe with " << library;
    result.fakeLog = readAll(fakeLog);
    const auto logFolder = folder.path() / "moduleeffect" / "log";
    if (std::filesystem::exists(logFolder))
        for (const auto& file : std::filesystem::directory_iterator(logFolder)) {
            result.traceLog += readAll(file.path());
            if (shared)
                std::filesystem::remove(file.path());
        }
    return result;
}

} // namespace me::test
