#pragma once

#include <optional>
#include <string>

namespace me::platform {

// A shared library loaded at run time; closed when the object ends.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // Loads the library with every symbol bound at once and kept local to it. A library that
    // is already open is closed first. On failure error() tells why.
    [[nodiscard]] bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Lets go of the library without closing it: it stays loaded for the rest of the process.
    void keepLoaded() { handle_ = nullptr; }

    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;
    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The loaded module (the program or a shared library) that holds an address.
struct ModuleInfo {
    std::string path;     // absolute path of the module's file
    std::string fileName; // the part after the last '/'
    const void* base = nullptr;
};

std::optional<ModuleInfo> moduleOfAddress(const void* address);

} // namespace me::platform
