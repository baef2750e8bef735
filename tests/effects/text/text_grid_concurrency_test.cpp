/*
 * Sixteen threads lay out and draw text at the same moment, each into its own grid and image, so
 * that what they share is the glyph rendering behind TextGrid::draw. The counts are read after all
 * threads are joined.
 */
#include "effects/cpu/cpu_drawing.h"
#include "effects/text/glyph_grid.h"
#include "effects/text/text_grid.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace me {
namespace {

// Threads that render the same and different glyphs of both styles at once.
TEST(TextGridConcurrency, SixteenThreadsDrawText) {
    std::vector<std::thread> threads;
    // Sized before the first thread starts and never resized, so each thread can write its own
    // element without a lock.
    std::vector<int> inked(16, 0);
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([t, &inked] {
            // Even threads use style 0 and odd ones style 1. "shared " is common to all, while the
            // two letters added below differ per thread.
            GlyphGrid grid = GlyphGrid::layout(12, 3, t % 2);
            std::u16string line = u"shared ";
            line += char16_t(u'a' + t);
            line += char16_t(0x410 + t);
            grid.addLine(line);
            ImagePair pair;
            pair.fromHostBuffer(false,
                                ImageDesc(pixel::kByte, 0, 960, 0, {0, 0, 240, 60}, {}, 0, 0), 2);
            fillAll(pair, {0, 0, 0, 0}, false);
            TextGrid::draw(grid, pair, 1, 1);
            for (std::int32_t y = 0; y < 60; ++y)
                for (std::int32_t x = 0; x < 240; ++x) {
                    ColorF c;
                    std::memcpy(&c, pair.working.pixelAddress(x, y), sizeof c);
                    inked[std::size_t(t)] += c.a > 0.5f;
                }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 16; ++t)
        EXPECT_GT(inked[std::size_t(t)], 20) << t;
}

} // namespace
} // namespace me
