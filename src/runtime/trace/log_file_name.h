#pragma once

#include <string_view>

namespace me {

// Between a log file's channel name and its start time; the compiled-program cache puts it
// between a file's key and its tag, so both kinds of file name read alike.
inline constexpr std::string_view kLogFileNameSeparator = "_";

} // namespace me
