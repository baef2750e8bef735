#pragma once

#include <string_view>

namespace me {

// Marks shared by the trace dump of problem reports and the log, so both read alike.
inline constexpr char kTraceDumpSeparator = '|';
inline constexpr std::string_view kOpenScopeMarker = "+";

} // namespace me
