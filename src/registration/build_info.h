#pragma once

#include <string_view>

namespace me {

// What problem reports and the usage record say about this build.
inline constexpr std::string_view kBuildText = "linux-x86_64";
// Names this build's code: it also keys the cache of compiled GPU programs, so programs built
// by another build are never taken for this one's.
inline constexpr std::string_view kBuildIdentifier = "moduleeffect-26.3.0-linux-x86_64-1";

} // namespace me
