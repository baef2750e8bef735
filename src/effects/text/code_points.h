#pragma once

#include <string>
#include <string_view>

namespace me {

// Code points of UTF-16 text: a high surrogate (0xD800-0xDBFF) followed by a low one
// (0xDC00-0xDFFF) is one code point; every other unit, a lone surrogate too, stands alone.
std::u32string decodeUtf16(std::u16string_view text);

} // namespace me
