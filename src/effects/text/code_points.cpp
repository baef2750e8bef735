/*
 * Turns UTF-16 units into code points in one forward pass, consuming two units for a surrogate
 * pair.
 */
#include "effects/text/code_points.h"

namespace me {

std::u32string decodeUtf16(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t u = text[i];
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 &&
            text[i + 1] <= 0xdfff) {
            // 0xD83D 0xDE00 gives 0x200 | 0xF400 = 0xF600, plus 0x10000 = 0x1F600.
            out.push_back(((char32_t(text[i + 1]) - 0xdc00) | ((u - 0xd800) << 10)) + 0x10000);
            ++i;
            continue;
        }
        out.push_back(u);
    }
    return out;
}

} // namespace me
