#pragma once

#include <string>
#include <string_view>

namespace me::platform {

// The kernel keeps at most this many bytes of a thread's name.
inline constexpr std::size_t kMaxThreadNameBytes = 15;

// The longest prefix of name that fits a thread name and ends on a UTF-8 character boundary.
std::string_view fitThreadName(std::string_view name);

// Names the calling thread for debuggers and system tools; a failure changes nothing.
void setCurrentThreadName(std::string_view name);
std::string currentThreadName();

} // namespace me::platform
