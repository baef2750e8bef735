/*
 * Draws the status lines over a band across the middle of the frame, with the input image or a
 * plain fill above and below. The band's height comes from the number of lines in the grid, so the
 * grid is filled before the rectangles are worked out, and the text is drawn last.
 */
#include "effects/screens/status_screen.h"

#include "effects/cpu/cpu_drawing.h"
#include "effects/render_constants.h"
#include "effects/text/text_grid.h"
#include "runtime/text/localized_text.h"

#include <algorithm>

namespace me {
namespace {

ColorF colourOf(const float (&c)[4]) {
    return {c[0], c[1], c[2], c[3]};
}

} // namespace

void drawStatusScreen(ImagePair& pair, const std::vector<std::string>& lines,
                      const CpuImage* input) {
    if (pair.isEmpty())
        return;
    GlyphGrid grid = GlyphGrid::layout(screens::kStatusColumns, screens::kStatusRows, 1);
    for (const auto& line : lines)
        grid.addLine(LocalizedText::fromText(line).wideText());

    // One row more than the text needs, as padding. Empty lines were dropped by addLine and do not
    // count.
    float band = float(grid.lines.size() + 1) * grid.rowFraction;
    if (!(band > screens::kBandThreshold))
        band = screens::kBandFraction;
    const IntRect& r = pair.bounds;
    // A band of 0.5 in a height of 101 gives offset 25 (25.25 truncated) and a middle of 51, so
    // the three strips still add up to 101. Capping the band at 1 keeps offset from going
    // negative.
    const auto offset = std::int32_t((0.5f - std::min(band, 1.0f) * 0.5f) * float(r.height));
    const IntRect above{r.x, r.y, r.width, offset};
    const IntRect below{r.x, r.bottom() - offset, r.width, offset};
    const IntRect middle{r.x, r.y + offset, r.width, r.height - 2 * offset};
    if (input != nullptr && input->isAddressable()) {
        // Source and destination are the same rectangle, so the input shows unscaled at its own
        // coordinates.
        drawImage(pair, *input, above, above, false);
        drawImage(pair, *input, below, below, false);
    } else {
        fillRect(pair, above, colourOf(screens::kFillColour), false);
        fillRect(pair, below, colourOf(screens::kFillColour), false);
    }
    fillRect(pair, middle, colourOf(screens::kBandColour), false);
    TextGrid::draw(grid, pair, TextGrid::kCentre, TextGrid::kCentre);
}

} // namespace me
