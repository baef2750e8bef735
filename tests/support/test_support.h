#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace me::test {

// Path of the built plug-in library.
std::filesystem::path pluginLibraryPath();

// A fresh, empty folder that is removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Names of the symbols that an ELF shared object defines and exports.
std::vector<std::string> exportedSymbols(const std::filesystem::path& library);

} // namespace me::test
