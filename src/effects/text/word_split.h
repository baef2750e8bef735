#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace me {

// Where a text longer than maxWidth splits into two lines: the space nearest its middle within
// reach, or the middle itself. Returns the text's length when it fits.
std::size_t middleSplitIndex(std::u16string_view text, std::size_t maxWidth);
// The two lines; the space at the split point belongs to neither.
std::pair<std::u16string, std::u16string> splitNearMiddle(std::u16string_view text,
                                                          std::size_t maxWidth);

} // namespace me
