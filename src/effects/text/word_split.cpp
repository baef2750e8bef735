/*
 * Finds where to break a line in two, preferring the space closest to the middle, and returns both
 * parts without that space. Text within maxWidth stays whole, with an empty second part.
 */
#include "effects/text/word_split.h"

#include <algorithm>
#include <cstdint>

namespace me {

std::size_t middleSplitIndex(std::u16string_view text, std::size_t maxWidth) {
    const std::size_t length = text.size();
    if (maxWidth >= length)
        return length;
    const std::size_t middle = length / 2;
    const std::size_t odd = length % 2;
    if (odd != 0 && text[middle] == u' ')
        return middle;
    // The number of steps for which the longer part still fits: length 10 and width 6 give 7 - 5 =
    // 2, so indices 4, 5, 3 and 6 are tried. A cut at 3 leaves 3 and 6 characters.
    const auto reach = std::int64_t(maxWidth + (1 - odd)) - std::int64_t(middle);
    const auto steps =
        std::min<std::int64_t>(std::int64_t(middle), std::max<std::int64_t>(reach, 0));
    for (std::int64_t step = 0; step < steps; ++step) {
        const std::size_t left = middle - 1 - std::size_t(step);
        const std::size_t right = middle + odd + std::size_t(step);
        if (text[left] == u' ')
            return left;
        if (right < length && text[right] == u' ')
            return right;
    }
    // With no space in reach the cut falls inside a word, and the first part gets the odd
    // character.
    return middle + odd;
}

std::pair<std::u16string, std::u16string> splitNearMiddle(std::u16string_view text,
                                                          std::size_t maxWidth) {
    const std::size_t split = middleSplitIndex(text, maxWidth);
    if (split >= text.size())
        return {std::u16string(text), std::u16string()};
    const std::size_t rest = text[split] == u' ' ? split + 1 : split;
    return {std::u16string(text.substr(0, split)), std::u16string(text.substr(rest))};
}

} // namespace me
