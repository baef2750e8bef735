/*
 * Owns one dlopen handle at a time and tells which loaded module holds a given address. A null
 * handle stands for no open library, and moves, close() and symbol() all rest on that. A failed
 * open() leaves the object closed with the reason in error_, which the next successful open()
 * clears.
 */
#include "platform/dynamic_library.h"

#include <climits>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <utility>

namespace me::platform {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        // The library held so far must be closed before its handle is overwritten, since nothing
        // else here would close it.
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    close();
}

bool DynamicLibrary::open(const std::string& path) {
    close();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? why : "cannot load " + path;
        return false;
    }
    error_.clear();
    return true;
}

void DynamicLibrary::close() {
    if (handle_)
        ::dlclose(std::exchange(handle_, nullptr));
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

std::optional<ModuleInfo> moduleOfAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    // With RTLD_DL_LINKMAP the call also fills map with the loader's own entry for the module.
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return std::nullopt;
    ModuleInfo module;
    module.base = info.dli_fbase;
    // The program itself has an empty name in the loader's list.
    if (map && map->l_name && *map->l_name) {
        module.path = map->l_name;
    } else {
        char buffer[PATH_MAX];
        // readlink writes no terminating null, so the text is taken by the length n.
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
        if (n > 0)
            module.path.assign(buffer, static_cast<std::size_t>(n));
        else if (info.dli_fname)
            module.path = info.dli_fname;
    }
    const std::size_t slash = module.path.rfind('/');
    // For "/usr/lib/libm.so" the last slash is at 8, so the name is "libm.so".
    module.fileName = slash == std::string::npos ? module.path : module.path.substr(slash + 1);
    return module;
}

} // namespace me::platform
