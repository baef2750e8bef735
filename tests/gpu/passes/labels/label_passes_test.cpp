/*
 * Checks connected-component labelling at two levels: the host's launch sequence and the kernels'
 * output. The host tests run labelObjects against a recording backend, plant the counts that it
 * reads back after each launch, and compare the recorded launches with a table. The kernel test
 * runs the same function on PoCL over small masks and compares the labels with a flood fill. Label
 * values need not equal the flood fill's numbers; the test asks for a one-to-one match between
 * labels and components.
 */
#include "../pass_test_util.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/labels/label_passes.h"
#include "pocl_pass_fixture.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/vector_math.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace me {
namespace {

using test::blockField;

// A fresh host set-up for each case. The table is registered before the backend is prepared with
// it, and the textures come last because create takes the prepared context. The 9 x 5 region has
// unequal sides, so a launch with width and height swapped fails the comparison.
struct Recorded {
    Recorded() {
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
        EXPECT_TRUE(input.create(context, "in", region, 0, 0, 0));
        EXPECT_TRUE(output.create(context, "out", region, 0, 0, 0));
    }
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    OutputRegion region{0, 0, 9, 5};
    TextureHandle input, output;
};

// The result follows from the two planted words: V + 2 - items, with items = min(count, 45) + 1.
// For count 4 and V 5, items is 5 and the result 2; for count 1000 the cap of 45 pixels gives 46
// items and 90 + 2 - 46 = 46. A count of zero or less ends the sequence after three launches with
// result 0.
TEST(LabelObjects, RunsTheHostSequenceOverItsRegionsAndCounts) {
    struct Case {
        std::int32_t count; // word 0 after the column pass
        std::int32_t roots; // word 0 after the first list pass, as V
        std::size_t launches;
        std::int32_t result;
    };
    for (const Case c : {Case{0, 0, 3, 0}, Case{-5, 0, 3, 0}, Case{1, 1, 6, 1}, Case{4, 5, 6, 2},
                         Case{1000, 90, 6, 90 + 2 - 46}}) {
        SCOPED_TRACE(c.count);
        Recorded r;
        std::vector<std::uint64_t> bufferSizes; // the views live only during their launch
        // Runs after each launch and, for two of the kernels, overwrites word 0 of the bound
        // buffer, so labelObjects reads the case's value there.
        r.backend.afterLaunch = [&](test::RecordedLaunch& launch) {
            bufferSizes.push_back(launch.buffers.at(0)->size());
            std::int32_t* word0 = reinterpret_cast<std::int32_t*>(launch.buffers.at(0)->data());
            if (launch.path == "LSOb/labelColumn")
                *word0 = c.count;
            if (launch.path == "LSOb/labelFirstList")
                *word0 = c.roots;
        };
        EXPECT_EQ(labelObjects(r.context, r.region, r.input, r.output), c.result);
        // An assertion, because the loop below indexes want by launch and want has six rows.
        ASSERT_EQ(r.backend.launches.size(), c.launches);
        const auto& l = r.backend.launches;
        struct Want {
            const char* path;
            OutputRegion region;
            std::size_t block;
            std::int32_t n; // -1: no n
            float header;
            std::size_t textures;
        };
        // For counts 0 and -5 this gives 1 and -4, but those cases stop at three launches, so the
        // rows that use items are not compared.
        const std::int32_t items = std::min(c.count, 45) + 1;
        const Want want[] = {
            {"LSOb/labelInit", {0, 0, 9, 5}, 28, -1, 0.0f, 0},
            {"LSOb/labelRow", {0, 0, 1, 5}, 32, 9, kB, 2},
            {"LSOb/labelColumn", {0, 0, 9, 1}, 32, 5, 0.0f, 1},
            {"LSOb/labelFirstList", {0, 0, items, 1}, 32, items, 0.0f, 0},
            {"LSOb/labelSecondList", {0, 0, items, 1}, 32, items, 0.0f, 0},
            {"LSOb/labelWrite", {0, 0, 9, 5}, 32, items, 0.0f, 2},
        };
        for (std::size_t i = 0; i < l.size(); ++i) {
            SCOPED_TRACE(want[i].path);
            EXPECT_EQ(l[i].path, want[i].path);
            EXPECT_EQ(l[i].region.width, want[i].region.width);
            EXPECT_EQ(l[i].region.height, want[i].region.height);
            // A block without n is 28 bytes; n is a four-byte word at offset 28, which makes 32.
            // The size is asserted first so that the read at 28 stays inside the block.
            ASSERT_EQ(l[i].block.size(), want[i].block);
            if (want[i].n >= 0) {
                EXPECT_EQ(blockField<std::int32_t>(l[i].block, 28), want[i].n);
            }
            EXPECT_EQ(blockField<float>(l[i].block, 0), want[i].header);
            EXPECT_EQ(l[i].textures.size(), want[i].textures);
            ASSERT_EQ(l[i].buffers.size(), 1u);
            // One four-byte word per pixel, 180 bytes, in each launch and whatever the item count.
            EXPECT_EQ(bufferSizes.at(i), 9u * 5u * 4u);
        }
        if (l.size() == 6) {
            EXPECT_EQ(l[1].textures[0].texture, r.input.texture().get());
            EXPECT_EQ(l[1].textures[1].access, TextureBinding::kWritten);
            EXPECT_EQ(l[5].textures[1].texture, r.output.texture().get());
        }
    }
}

// One side of zero or below is enough to return 0 before the first launch.
TEST(LabelObjects, AnEmptyRegionLaunchesNothing) {
    Recorded r;
    for (const OutputRegion region : {OutputRegion{0, 0, 0, 5}, OutputRegion{0, 0, 9, -1}})
        EXPECT_EQ(labelObjects(r.context, region, r.input, r.output), 0);
    EXPECT_TRUE(r.backend.launches.empty());
}

// ---- On PoCL, against a flood fill ----

struct Mask {
    const char* name;
    int w, h;
    // Row-major: pixel (x, y) is at x + w * y. The length must be w * h, which floodFill relies on
    // without checking.
    std::vector<bool> covered;
};

// The fixed seed repeats the mask from run to run. A density of 0 gives an empty mask, which the
// kernel test turns into its one-pixel case.
Mask seeded(const char* name, int w, int h, double density, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution pick(density);
    Mask m{name, w, h, std::vector<bool>(std::size_t(w * h))};
    for (std::size_t i = 0; i < m.covered.size(); ++i)
        m.covered[i] = pick(random);
    return m;
}

// 4-connected components; -1 for background.
std::vector<int> floodFill(const Mask& m, int& count) {
    std::vector<int> component(m.covered.size(), -1);
    count = 0;
    for (int start = 0; start < m.w * m.h; ++start) {
        // Starts are taken in raster order, so components are numbered from 0 by their first
        // pixel.
        if (!m.covered[std::size_t(start)] || component[std::size_t(start)] >= 0)
            continue;
        std::vector<int> stack{start};
        // Marked when pushed, not when popped; otherwise a pixel next to two members of the
        // component could be pushed twice.
        component[std::size_t(start)] = count;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % m.w, y = p / m.w;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                // Tested on x and y rather than on the index: the left neighbour of (0, 1) would
                // otherwise become the last pixel of row 0.
                if (n[0] < 0 || n[0] >= m.w || n[1] < 0 || n[1] >= m.h)
                    continue;
                const std::size_t q = std::size_t(n[0] + m.w * n[1]);
                if (m.covered[q] && component[q] < 0) {
                    component[q] = count;
                    stack.push_back(int(q));
                }
            }
        }
        ++count;
    }
    return component;
}

TEST(LabelKernels, MatchAFloodFillAtBothPixelTypes) {
    const Mask masks[] = {
        seeded("13 x 7", 13, 7, 0.55, 7),
        seeded("61 x 47", 61, 47, 0.5, 11),
        Mask{"1 x H full", 1, 29, std::vector<bool>(29, true)},
        Mask{"full", 17, 9, std::vector<bool>(17 * 9, true)},
        Mask{"empty", 17, 9, std::vector<bool>(17 * 9, false)},
        seeded("one pixel", 5, 4, 0.0, 1),
    };
    for (const std::int32_t pixelType : {0, 1}) {
        ME_REQUIRE_POCL_CONTEXT(context, pixelType);
        for (Mask m : masks) {
            SCOPED_TRACE(testing::Message() << m.name << ", pixel type " << pixelType);
            // m is a copy, so it can be edited here; index 7 in a width of 5 is pixel (2, 1).
            if (std::string(m.name) == "one pixel")
                m.covered[7] = true;
            const OutputRegion region{0, 0, m.w, m.h};
            TextureHandle input, output;
            ASSERT_TRUE(input.create(context, "in", region, 0, 0, 0));
            ASSERT_TRUE(output.create(context, "out", region, 0, 0, 0));
            std::vector<float> pixels(std::size_t(4 * m.w * m.h), 0.25f);
            // The fourth channel alone tells covered from uncovered, 0.75 against 0.25; the other
            // channels are 0.25 everywhere.
            for (std::size_t i = 0; i < m.covered.size(); ++i)
                pixels[4 * i + 3] = m.covered[i] ? 0.75f : 0.25f;
            const std::vector<float> sentinel(pixels.size(), 9.0f);
            ASSERT_TRUE(test::fillTexels(context, input, pixels));
            ASSERT_TRUE(test::fillTexels(context, output, sentinel));
            int expectedCount = 0;
            const std::vector<int> component = floodFill(m, expectedCount);
            EXPECT_EQ(labelObjects(context, region, input, output), expectedCount);
            ASSERT_TRUE(currentErrorContext().isClear());
            const std::vector<float> labels = test::readTexels(context, output);
            if (expectedCount == 0) {
                EXPECT_EQ(labels, sentinel) << "nothing covered: the output is not written";
                continue;
            }
            // Same partition: one label per component, background 0.
            std::map<int, std::uint32_t> labelOfComponent;
            std::map<std::uint32_t, int> componentOfLabel;
            for (std::size_t i = 0; i < component.size(); ++i) {
                const float* t = &labels[4 * i];
                // The label is split over two channels in base 2048: (5, 1) reads as 5 + 2048 =
                // 2053. A fourth channel of 0 means background whatever the others hold.
                const std::uint32_t label =
                    t[3] == 0.0f ? 0 : std::uint32_t(t[0]) + 2048u * std::uint32_t(t[1]);
                if (component[i] < 0) {
                    EXPECT_EQ(label, 0u) << "pixel " << i;
                    continue;
                }
                ASSERT_NE(label, 0u) << "pixel " << i;
                // emplace keeps the first entry for a key, so later pixels are compared with the
                // first one seen. This map catches a component with two labels, the one below a
                // label shared by two components.
                const auto [a, newComponent] = labelOfComponent.emplace(component[i], label);
                EXPECT_EQ(a->second, label) << "pixel " << i << " split from its component";
                const auto [b, newLabel] = componentOfLabel.emplace(label, component[i]);
                EXPECT_EQ(b->second, component[i]) << "pixel " << i << " joined another";
            }
            EXPECT_EQ(int(labelOfComponent.size()), expectedCount);
        }
    }
}

} // namespace
} // namespace me
