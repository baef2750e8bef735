#pragma once

// The typed fields of an error report, so that a report's code, module and line cannot be
// swapped at a call site.
#include <concepts>
#include <cstdint>

namespace me {

// The error code of a report: the plug-in's own codes (named in error_codes.h) and the results
// of host and driver calls, so the set is open.
enum class ErrorCode : std::uint32_t {};

// A host or driver result as an error code: its bits as the u32 that hosts and drivers document.
template <std::integral Result>
constexpr ErrorCode errorCodeFrom(Result result) {
    return static_cast<ErrorCode>(static_cast<std::uint32_t>(result));
}

// Module ids: the area of the plug-in that reports an error. With the code, the id selects the
// message-table entry; moduleSourceName names it in every report. Open: report files carry ids
// written by other builds.
enum class ModuleId : std::uint32_t {};

namespace module {
inline constexpr ModuleId kRuntime{10}; // entry dispatch, registries, workers, monitor
inline constexpr ModuleId kMeshBuffers{30};
inline constexpr ModuleId kGpuPasses{40};      // shader bindings and execution, mesh draws
inline constexpr ModuleId kHostBuffers{50};    // host render buffers
inline constexpr ModuleId kCudaDriver{100};    // results of CUDA driver calls
inline constexpr ModuleId kCudaRuntime{101};   // results of CUDA runtime calls
inline constexpr ModuleId kOpenCl{110};        // results of OpenCL calls
inline constexpr ModuleId kReserved120{120};   // no report uses it
inline constexpr ModuleId kReserved200{200};   // no report uses it
inline constexpr ModuleId kHostServices{210};  // host service registry
inline constexpr ModuleId kHostWriteBack{211}; // parameter write-back, host context queries
inline constexpr ModuleId kHostCalls{212};     // checked host wrappers
inline constexpr ModuleId kHostDrawing{213};   // host data control drawing
} // namespace module

// The source line of a report: a constant where the line is part of the report's identity,
// else the line of the call.
struct SourceLine {
    explicit constexpr SourceLine(std::uint32_t line) : value(line) {}
    // The caller's line. The builtin, not std::source_location: clang 14, which builds the fuzz
    // targets, cannot compile libstdc++'s source_location.
    static constexpr SourceLine here(std::uint32_t line = __builtin_LINE()) {
        return SourceLine(line);
    }

    std::uint32_t value;
};

} // namespace me
