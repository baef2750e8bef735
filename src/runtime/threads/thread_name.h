#pragma once

#include <string>
#include <string_view>

namespace me::platform {

// The kernel keeps at most this many bytes of a thread's name.
inline constexpr std::size_t kMaxThreadNameBytes = 15;

// Names the calling thread for debuggers and system tools, cut to kMaxThreadNameBytes on a
// UTF-8 character boundary; a failure changes nothing.
void setCurrentThreadName(std::string_view name);
std::string currentThreadName();

} // namespace me::platform
