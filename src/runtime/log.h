#pragma once

#include <string_view>

namespace me {

// Whether a developer log channel is on; log texts are built only after this answers true.
// Every channel is off until the log channels are built.
inline bool isLogEnabled(int /*channel*/) {
    return false;
}

inline void logText(int /*channel*/, std::string_view /*text*/) {}

} // namespace me
