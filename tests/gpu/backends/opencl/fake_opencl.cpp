// A fake OpenCL loader built in several variants from this one source. Every entry forwards
// to the system's loader, notes its name in the file that FAKE_OPENCL_LOG names (with the
// index and size of a kernel argument, the queried name of a program fact), and fails
// when FAKE_OPENCL_FAIL ("entry:n:code") says that its n-th call fails with the code.
// Variants rename an entry away (-DclSetKernelArg=...) so it is missing, or reference a
// symbol that no library defines, so the fake cannot be loaded at all.
#include "gpu/backends/opencl/opencl_api.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <tuple>
#include <type_traits>

namespace {

enum Entry {
#define FAKE_INDEX(name) k_##name,
    ME_OPENCL_ENTRIES(FAKE_INDEX)
#undef FAKE_INDEX
        kEntryCount
};

const char* const kNames[] = {
#define FAKE_NAME(name) #name,
    ME_OPENCL_ENTRIES(FAKE_NAME)
#undef FAKE_NAME
};

std::atomic<int> calls[kEntryCount];

void note(const char* text) {
    if (const char* path = std::getenv("FAKE_OPENCL_LOG")) {
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", text);
            std::fclose(file);
        }
    }
}

// The code the call fails with, or 0.
int failure(Entry entry) {
    const int call = ++calls[entry];
    const char* spec = std::getenv("FAKE_OPENCL_FAIL");
    if (!spec)
        return 0;
    const std::string text = spec;
    const std::size_t first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return 0;
    if (text.substr(0, first) != kNames[entry] ||
        std::atoi(text.substr(first + 1, second - first - 1).c_str()) != call)
        return 0;
    return std::atoi(text.c_str() + second + 1);
}

void* realEntry(Entry entry) {
    static void* real = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    return real ? dlsym(real, kNames[entry]) : nullptr;
}

template <typename F>
struct Forward;

template <typename R, typename... A>
struct Forward<R(A...)> {
    template <Entry E>
    static R call(A... args) {
        if constexpr (E == k_clSetKernelArg) {
            const auto [kernel, index, size, value] = std::tie(args...);
            (void)kernel;
            (void)value;
            note((std::string(kNames[E]) + " " + std::to_string(index) + " " + std::to_string(size))
                     .c_str());
        } else if constexpr (E == k_clGetProgramInfo) {
            const auto [program, name, size, value, returned] = std::tie(args...);
            (void)program, (void)size, (void)value, (void)returned;
            note((std::string(kNames[E]) + " " + std::to_string(name)).c_str());
        } else {
            note(kNames[E]);
        }
        if (const int code = failure(E)) {
            if constexpr (std::is_same_v<R, cl_int>) {
                return code;
            } else {
                // Creating calls report through their last argument.
                using Last = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
                if constexpr (std::is_same_v<Last, cl_int*>) {
                    if (Last error = std::get<sizeof...(A) - 1>(std::tie(args...)))
                        *error = code;
                }
                return R{};
            }
        }
        return reinterpret_cast<R (*)(A...)>(realEntry(E))(args...);
    }
};

} // namespace

// Each entry is an indirect function whose resolver picks its forwarder, so that one template
// serves every signature.
#define FAKE_ENTRY(name)                                                                           \
    extern "C" decltype(&::name) resolve_##name() {                                                \
        return &Forward<std::remove_pointer_t<decltype(&::name)>>::template call<k_##name>;        \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) decltype(::name) name                        \
        __attribute__((ifunc("resolve_" #name)));
ME_OPENCL_ENTRIES(FAKE_ENTRY)
#undef FAKE_ENTRY

#ifdef FAKE_OPENCL_UNLOADABLE
extern "C" void fakeOpenClSymbolThatNoLibraryDefines();
extern "C" __attribute__((visibility("default"))) void fakeOpenClBroken() {
    fakeOpenClSymbolThatNoLibraryDefines();
}
#endif

__attribute__((constructor)) static void announceLoad() {
    note("load");
}
