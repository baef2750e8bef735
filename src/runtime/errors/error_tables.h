#pragma once

// The message table of each module id, split over two sources; use errorMessageTable.
#include "runtime/errors/error_context.h"
#include "runtime/errors/error_messages.h"

#include <limits>

namespace me::error_tables {

inline constexpr std::int32_t kMinCode = std::numeric_limits<std::int32_t>::min();
// A code written as the u32 that hosts and drivers document.
constexpr std::int32_t code(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

const ErrorMessageTable& tableCudaDriver();
const ErrorMessageTable& tableCudaRuntime();
const ErrorMessageTable& tableOpenCl();

inline const ErrorMessageTable& tableReserved120() {
    static const ErrorMessageTable table(120, {});
    return table;
}
inline const ErrorMessageTable& tableReserved200() {
    static const ErrorMessageTable table(200, {});
    return table;
}
inline const ErrorMessageTable& tableDefault() {
    static const ErrorMessageTable table(0, {});
    return table;
}

} // namespace me::error_tables
