/*
 * Checks two small helpers on plain values: how RenderStatus collects lines and codes and what a
 * reset leaves, and how mapRect grows, shrinks or joins rectangles.
 */
#include "effects/render/rect_transform.h"
#include "effects/render/render_status.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(RenderStatus, AddsOnlyNonEmptyLines) {
    RenderStatus status;
    EXPECT_FALSE(status.hasError());
    status.addLines(std::string_view("a\r\n\nb\n", 6));
    // The explicit length carries the zero byte into the call; it is dropped without splitting the
    // line, giving "cd".
    status.addLines(std::string_view("c\0d", 3));
    EXPECT_EQ(status.lines, (std::vector<std::string>{"a", "b", "cd"}));
    EXPECT_TRUE(status.hasError());
    status.setCode(ErrorCode{808004}, ModuleId{40}, "m");
    EXPECT_TRUE(status.hasCode());
    const StatusRecord record = status.toStatusRecord();
    EXPECT_EQ(record.code, 808004u);
    EXPECT_EQ(record.module, ModuleId{40});
    EXPECT_EQ(record.text, "m");
    // Setting a code without a text must also drop the earlier "m".
    status.setCode(ErrorCode{5}, ModuleId{50});
    EXPECT_TRUE(status.message.empty());
    status.setSkip();
    status.clearHasOutput();
    status.reset();
    EXPECT_FALSE(status.isSkipped());
    EXPECT_TRUE(status.producesOutput());
    EXPECT_FALSE(status.hasCode());
    EXPECT_EQ(status.module, ModuleId{40});
    EXPECT_TRUE(status.lines.empty());
}

TEST(MapRect, AppliesEachKind) {
    const IntRect r{0, 0, 100, 100};
    const IntRect second{150, -20, 10, 10};
    // Margins run left, right, top, bottom. Left 10 and right 20 turn 0..100 into -10..120, width
    // 130. Scaled margins are multiplied first: 1 * 2 * 0.5 = 1 across and 1 * 4 * 1 = 4 down,
    // giving 102 by 108. Margins that shrink past nothing give size 0, not a negative one.
    const struct {
        RectTransform transform;
        float fx;
        IntRect want;
    } cases[] = {
        {{RectTransform::kIdentity, 5, 5, 5, 5}, 1.0f, r},
        {{RectTransform::kUnion}, 1.0f, {0, -20, 160, 120}},
        {{RectTransform::kPixelMargins, 10, 20, 30, 40}, 1.0f, {-10, -30, 130, 170}},
        {{RectTransform::kPixelMargins, 1.5f, 1.5f, 0, 0}, 1.0f, {-1, 0, 103, 100}},
        {{RectTransform::kPixelMargins, -60, -60, -60, -60}, 1.0f, {50, 50, 0, 0}},
        {{RectTransform::kPixelMargins, -90, -20, 0, 0}, 1.0f, {80, 0, 0, 100}},
        {{RectTransform::kScaledMargins, 1, 1, 1, 1}, 0.5f, {-1, -4, 102, 108}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapRect(c.transform, r, second, 2, 4, c.fx, 1.0f), c.want)
            << c.transform.kind << " " << c.transform.left;
}

} // namespace
} // namespace me
