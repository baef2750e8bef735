/*
 * Checks the CPU side of list drawing: the run of 32-bit cells each primitive serialises to, the
 * geometry worked out before that, and the builders that put primitives in a DrawList. A typical
 * test constructs a primitive or calls a builder, turns it into cells with cellsOf and compares
 * single cells by index, so these indices spell out the layout that the serialised form must keep.
 * Later tests cover the list's derived settings, the order of shadow and main copies, the guide
 * lines between two boxes, and the lengths of stored texts.
 */
#include "gpu/passes/draw/draw_builders.h"
#include "gpu/passes/draw/draw_constants.h"
#include "gpu/passes/draw/draw_guides.h"
#include "messages/draw.h"
#include "runtime/values/property_bag.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace me {
namespace {

constexpr DrawColour kRed{1.0f, 0.0f, 0.0f, 1.0f};

DrawCells cellsOf(const DrawPrimitive& primitive) {
    DrawCells cells;
    primitive.appendCells(cells);
    return cells;
}

float cell(const DrawCells& cells, std::size_t i) {
    return cellValue(cells.at(i));
}

TEST(DrawPrimitive, EachTypeAppendsItsCellCountAfterTheBaseCells) {
    const DrawColour colour{0.25f, -3.0f, 7.5f, 0.5f};
    const Vec2f p{0.2f, 0.3f}, q{0.6f, 0.9f};
    const std::unique_ptr<DrawPrimitive> primitives[] = {
        std::make_unique<MarkerPrimitive>(1.5f, p, 30.0f, colour, true, Vec2f{}, "m"),
        std::make_unique<LinePrimitive>(1.5f, p, q, colour, false, Vec2f{}, "l"),
        std::make_unique<DiscPrimitive>(1.5f, p, 0.1f, true, false, colour, true, Vec2f{}, "d"),
        std::make_unique<RotatedRectPrimitive>(1.5f, p, q, 1.0f, p, 10.0f, p,
                                               RotatedRectPrimitive::CornerRadii{}, 0.0f, colour,
                                               true, Vec2f{}, "r"),
        std::make_unique<SegmentPrimitive>(1.5f, 0.01f, p, q, 3, nullptr, colour, true, Vec2f{},
                                           "s"),
        std::make_unique<RingPrimitive>(0.01f, p, 0.1f, colour, Vec2f{}, "g"),
        std::make_unique<BoxPrimitive>(1.5f, p, q, 0.5f, 2.0f, colour, false, Vec2f{}, "b"),
    };
    // The segment has 24 fixed cells plus an x and a y for each of its 3 samples, so 30 in all.
    const std::int32_t expected[] = {16, 14, 10, 22, 24 + 6, 10, 12};
    for (std::size_t i = 0; i < std::size(primitives); ++i) {
        SCOPED_TRACE(i);
        const DrawCells cells = cellsOf(*primitives[i]);
        EXPECT_EQ(primitives[i]->cellCount(), expected[i]);
        EXPECT_EQ(cells.size(), static_cast<std::size_t>(expected[i]));
        EXPECT_EQ(cell(cells, 0), static_cast<float>(i + 1)); // the type code
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(cells[1 + c], std::bit_cast<DrawCell>(colour[c]));
        EXPECT_EQ(cell(cells, 5), primitives[i]->flag() ? 1.0f : 0.0f);
        EXPECT_EQ(cellsOf(*primitives[i]), cells) << "serialising twice gives the same cells";
    }
    EXPECT_FALSE(primitives[5]->flag()) << "a ring is never flagged";
}

TEST(SegmentPrimitive, SampleCountIsClampedSoTheCellsMatchTheCount) {
    struct Case {
        std::int32_t n;
        std::size_t cells;
    };
    // Zero and negative counts give no samples and 24 cells, 2 gives 24 + 2 * 2 = 28, and a count
    // over the limit is cut to it. Cell 23 must hold the count after clamping, since the length of
    // the sample tail depends on it.
    for (const Case c : {Case{0, 24}, Case{-3, 24}, Case{2, 28},
                         Case{draw::kMaxSegmentSamples + 5,
                              24 + 2 * static_cast<std::size_t>(draw::kMaxSegmentSamples)}}) {
        SCOPED_TRACE(c.n);
        const SegmentPrimitive s(1.0f, 0.01f, {0, 0}, {1, 1}, c.n, nullptr, kRed, false, {}, "s");
        const DrawCells cells = cellsOf(s);
        EXPECT_EQ(cells.size(), c.cells);
        EXPECT_EQ(static_cast<std::size_t>(s.cellCount()), c.cells);
        EXPECT_EQ(cell(cells, 23), static_cast<float>((c.cells - 24) / 2));
    }
}

TEST(SegmentPrimitive, SamplesSpanStartToJustBeforeTheEndThroughTheEasing) {
    const Vec2f start{0.0f, 1.0f}, end{1.0f, 0.0f};
    // Sample i of n sits at t = i / n, so four samples give 0, 0.25, 0.5 and 0.75, and the end
    // itself is left out. At t = 0.25 with aspect 2 the point is (0.5, 0.75).
    const SegmentPrimitive plain(2.0f, 0.01f, start, end, 4, nullptr, kRed, false, {}, "s");
    ASSERT_EQ(plain.samples().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const float t = 0.25f * static_cast<float>(i);
        EXPECT_FLOAT_EQ(plain.samples()[i].x, 2.0f * t) << "x is scaled by the aspect";
        EXPECT_FLOAT_EQ(plain.samples()[i].y, 1.0f - t);
    }
    // Easing changes t before the point is placed: sample 1 of 2 has t = 0.5, squared to 0.25, a
    // quarter of the way along x.
    const SampleEasing square = [](float t) { return t * t; };
    const SegmentPrimitive eased(1.0f, 0.01f, start, end, 2, &square, kRed, false, {}, "s");
    EXPECT_FLOAT_EQ(eased.samples()[1].x, 0.25f);
}

TEST(SegmentPrimitive, ArrowheadWingsPointBackAlongTheSegmentAndEndAtItsEnd) {
    const float head = 0.02f;
    const SegmentPrimitive s(1.0f, head, {0.5f, 0.2f}, {0.5f, 0.8f}, 0, nullptr, kRed, false, {},
                             "s");
    const DrawCells c = cellsOf(s);
    const float length = head * draw::kWingLength;
    // Each wing takes four cells, its outer point and then the segment's end, so both strokes
    // finish at the tip (0.5, 0.8).
    for (const std::size_t wing : {14u, 18u}) {
        EXPECT_NEAR(std::hypot(cell(c, wing) - 0.5f, cell(c, wing + 1) - 0.8f), length, 1e-6f);
        EXPECT_LT(cell(c, wing + 1), 0.8f) << "behind the end of an upward segment";
        EXPECT_EQ(cell(c, wing + 2), 0.5f);
        EXPECT_EQ(cell(c, wing + 3), 0.8f);
    }
    EXPECT_NEAR(cell(c, 14) + cell(c, 18), 1.0f, 1e-6f) << "the wings mirror each other";
    EXPECT_FLOAT_EQ(cell(c, 22), 2.0f * head);
}

TEST(DrawPrimitive, LineAngleIgnoresAspectAndOffsetWhileTheSegmentUsesScaledPoints) {
    const Vec2f p0{0.0f, 0.0f}, p1{1.0f, 1.0f}, offset{0.3f, -0.1f};
    const DrawCells line = cellsOf(LinePrimitive(2.0f, p0, p1, kRed, false, offset, "l"));
    const DrawCells seg =
        cellsOf(SegmentPrimitive(2.0f, 0.01f, p0, p1, 0, nullptr, kRed, false, offset, "s"));
    // Angles come from atan2(dx, dy) and so are measured from straight up. The line takes the raw
    // difference (1, 1), with a sine of about 0.707; the segment first scales x by 2 and takes (2,
    // 1), about 0.894. An offset added to both ends cancels out.
    EXPECT_FLOAT_EQ(cell(line, 10), std::sin(std::atan2(1.0f, 1.0f)));
    EXPECT_FLOAT_EQ(cell(seg, 10), std::sin(std::atan2(2.0f, 1.0f)));
    EXPECT_FLOAT_EQ(cell(line, 6), 0.6f) << "(x + offset) * aspect";
    EXPECT_FLOAT_EQ(cell(line, 7), -0.1f);
}

TEST(DrawPrimitive, RadiiOfRingsAndDiscs) {
    // Cell 9 is the radius less the thickness, but at least 0: 0.2 - 0.2 and 0.2 - 0.5 both give
    // 0, while 0.2 - 0.05 gives 0.15.
    EXPECT_EQ(cell(cellsOf(RingPrimitive(0.2f, {}, 0.2f, kRed, {}, "g")), 9), 0.0f);
    EXPECT_EQ(cell(cellsOf(RingPrimitive(0.5f, {}, 0.2f, kRed, {}, "g")), 9), 0.0f);
    EXPECT_FLOAT_EQ(cell(cellsOf(RingPrimitive(0.05f, {}, 0.2f, kRed, {}, "g")), 9), 0.15f);
    // The two flags choose how a disc's size is read. With the second set, 0.2 is used as it
    // stands; with the first set, it is a share of the diagonal, which at aspect 3 has the factor
    // sqrt(3 * 3 + 1) = sqrt(10).
    EXPECT_EQ(cell(cellsOf(DiscPrimitive(3.0f, {}, 0.2f, false, true, kRed, false, {}, "d")), 8),
              0.2f);
    EXPECT_FLOAT_EQ(
        cell(cellsOf(DiscPrimitive(3.0f, {}, 0.2f, true, false, kRed, false, {}, "d")), 8),
        0.2f * draw::kHalfExtent * std::sqrt(10.0f));
}

TEST(DrawPrimitive, PropertiesAreKeyedByPrefixNameAndSuffix) {
    PropertyBag bag;
    // A segment without samples adds two attributes; the next, with 3 samples, adds three to the
    // same bag, which makes five. The last of them reads 6, two for each sample.
    SegmentPrimitive(1.0f, 0.01f, {0, 0}, {1, 1}, 0, nullptr, kRed, false, {}, "a")
        .writeProperties(bag);
    EXPECT_EQ(bag.attributes().size(), 2u) << "no sample count without samples";
    SegmentPrimitive(1.0f, 0.01f, {0, 0}, {1, 1}, 3, nullptr, kRed, false, {}, "b")
        .writeProperties(bag);
    ASSERT_EQ(bag.attributes().size(), 5u);
    EXPECT_EQ(bag.attributes()[4].value, "6");
    EXPECT_EQ(bag.attributes()[0].key.rfind("graphic.a", 0), 0u);

    PropertyBag box;
    BoxPrimitive(1.0f, {0.5f, 0.5f}, {0.2f, 0.4f}, 0.25f, 3.0f, kRed, false, {}, "x")
        .writeProperties(box);
    ASSERT_EQ(box.attributes().size(), 4u);
    EXPECT_EQ(box.attributes()[2].value, "0.2500");
}

TEST(RotatedRectPrimitive, OffsetMovesThePositionByOffsetOverScale) {
    const RotatedRectPrimitive r(1.0f, {0.5f, 0.5f}, {0.2f, 0.2f}, 2.0f, {0.5f, 0.5f}, 0.0f,
                                 {0.5f, 0.5f}, {}, 0.0f, kRed, false, {1.0f, 0.0f}, "r");
    // At scale 2 an offset of 1 moves the stored position by 1 / 2, from 0.5 to 1.0. Scaling about
    // the anchor doubles that again, so the shape as drawn moves by the full offset.
    const DrawCells c = cellsOf(r);
    EXPECT_FLOAT_EQ(cell(c, 6), 1.0f);
    EXPECT_FLOAT_EQ(cell(c, 7), 0.5f);
}

TEST(RotatedRectPrimitive, ZeroSizeKeepsTheFloorAndScalesCornerRadiiByIt) {
    const RotatedRectPrimitive r(2.0f, {0.5f, 0.5f}, {0.0f, 0.0f}, 0.0f, {0.5f, 0.5f}, 0.0f,
                                 {0.5f, 0.5f}, {1.0f, 2.0f, 0.0f, 0.5f}, 0.0f, kRed, false, {},
                                 "r");
    const DrawCells c = cellsOf(r);
    // Half sizes and a scale of 0 are raised to kFloor. The corner radii are given relative to the
    // half size, so cells 17 to 20 hold the four radii times kFloor.
    EXPECT_EQ(cell(c, 8), kFloor);
    EXPECT_EQ(cell(c, 9), kFloor);
    EXPECT_EQ(cell(c, 10), kFloor) << "scale";
    EXPECT_FLOAT_EQ(cell(c, 17), 1.0f * kFloor);
    EXPECT_FLOAT_EQ(cell(c, 18), 2.0f * kFloor);
    EXPECT_FLOAT_EQ(cell(c, 20), 0.5f * kFloor);
}

TEST(RotatedRectPrimitive, CornersFollowRotationAboutThePivotAndScaleAboutTheAnchor) {
    const float aspect = 2.0f;
    // Half sizes 0.4 (aspect units: 0.5 * 0.4 * 2) and 0.1.
    const RotatedRectPrimitive plain(aspect, {0.5f, 0.5f}, {0.4f, 0.2f}, 1.0f, {0.5f, 0.5f}, 0.0f,
                                     {0.5f, 0.5f}, {}, 0.0f, kRed, false, {}, "r");
    // Corners come as x, y pairs in the order (+, +), (-, +), (+, -), (-, -), back in normalised
    // units: the half width 0.4 is divided by aspect 2, giving 0.5 + 0.2 = 0.7 and 0.5 - 0.2 =
    // 0.3.
    const auto c = plain.corners();
    const float expected[8] = {0.7f, 0.6f, 0.3f, 0.6f, 0.7f, 0.4f, 0.3f, 0.4f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(c[i], expected[i], 1e-6f) << i;

    // A quarter turn about the centre, then twice the size about the anchor (0.5, 0.5).
    const RotatedRectPrimitive turned(aspect, {0.5f, 0.5f}, {0.4f, 0.2f}, 2.0f, {0.5f, 0.5f}, 90.0f,
                                      {0.5f, 0.5f}, {}, 0.0f, kRed, false, {}, "r");
    const auto t = turned.corners();
    // Corner (+, +) at aspect offset (0.4, 0.1) turns clockwise to (0.1, -0.4): x 0.05 in
    // normalised units, doubled about the anchor.
    EXPECT_NEAR(t[0], 0.5f + 2.0f * 0.05f, 1e-6f);
    // This comes to -0.3: corners are not clipped to the region.
    EXPECT_NEAR(t[1], 0.5f - 2.0f * 0.4f, 1e-6f);
}

TEST(DrawList, SettingsFollowRegionLineWidthAndAspect) {
    const OutputRegion region{0, 0, 200, 100};
    const DrawList list(region, 1.5f, true, 3, 4.0f, true);
    // The aspect is the region's 200 / 100 times the 1.5 given; the line unit is the line width 4
    // over the height 100.
    EXPECT_FLOAT_EQ(list.aspect(), 3.0f);
    EXPECT_FLOAT_EQ(list.lineUnit(), 0.04f);
    EXPECT_FLOAT_EQ(list.halfLineUnit(), 0.02f);
    EXPECT_FLOAT_EQ(list.inverseLineUnit(), draw::kInverseLine / 0.04f);
    EXPECT_FLOAT_EQ(list.softness(), 0.2f);
    // The shadow is moved by one line width in pixels on each axis: 4 / 200 = 0.02 to the right
    // and 4 / 100 = 0.04 down. The extra 1.5 in the aspect plays no part in it.
    EXPECT_FLOAT_EQ(list.shadowOffset().x, 0.02f);
    EXPECT_FLOAT_EQ(list.shadowOffset().y, -0.04f);
    EXPECT_EQ(list.shadowColour(), (DrawColour{0, 0, 0, 1}));
}

TEST(DrawBuilders, ShadowCopyGoesFirstInTheShadowColourAndOffset) {
    const OutputRegion region{0, 0, 100, 100};
    for (const bool shadow : {false, true}) {
        SCOPED_TRACE(shadow);
        DrawList list(region, 1.0f, true, 0, 2.0f, shadow);
        const std::size_t copies = shadow ? 2 : 1;
        auto& line = addLine(list, {0.1f, 0.1f}, {0.9f, 0.9f}, kRed, true, "l");
        EXPECT_EQ(list.primitives().size(), copies);
        // This matters when there are two copies: a caller handed the shadow would read shifted
        // positions and the wrong colour.
        EXPECT_EQ(&line, list.primitives().back().get()) << "the main copy is returned";
        EXPECT_EQ(list.totalCells(), static_cast<std::int32_t>(copies) * 14);
        addRect(list, {0.5f, 0.5f}, {0.2f, 0.2f}, 1.0f, {0.5f, 0.5f}, 0.0f, {0.5f, 0.5f}, kRed,
                true, "r");
        addRing(list, {0.5f, 0.5f}, kRed, "g");
        addBox(list, {0.5f, 0.5f}, {0.1f, 0.1f}, 0.5f, 1, kRed, false, "b");
        addMarker(list, {0.5f, 0.5f}, 15.0, kRed, false, "m");
        addDot(list, {0.5f, 0.5f}, kRed, "d");
        addDisc(list, {0.5f, 0.5f}, 0.2f, kRed, false, "e");
        addPlainRectWithValue(list, {0.5f, 0.5f}, {0.0f, 0.0f}, kRed, false, "p");
        addSegmentTo(list, {0.1f, 0.2f}, {0.3f, 0.4f}, kRed, false, "s");
        addRoundedRect(list, {0.5f, 0.5f}, {0.2f, 0.1f}, 1.0f, {0.5f, 0.5f}, 5.0f, {0.5f, 0.5f},
                       {1, 1, 1, 1}, kRed, false, "q");
        EXPECT_EQ(list.primitives().size(), 10 * copies);
        // One round of the ten builders comes to 162 cells, and shadows double it to 324.
        EXPECT_EQ(list.totalCells(), static_cast<std::int32_t>(copies) *
                                         (14 + 22 + 10 + 12 + 16 + 10 + 10 + 22 + 24 + 22));

        DrawCells cells{7u}; // what the vector held before is kept
        list.serialise(cells);
        EXPECT_EQ(cells.size(), 1u + static_cast<std::size_t>(list.totalCells()));
        EXPECT_EQ(cells.capacity(), cells.size()) << "grown once to the list's size";
        EXPECT_EQ(cells[0], 7u);
        if (shadow) {
            const DrawCells shadowLine = cellsOf(*list.primitives()[0]);
            EXPECT_EQ(cell(shadowLine, 1), 0.0f);
            EXPECT_EQ(cell(shadowLine, 4), 1.0f);
            // At aspect 1, with an offset of 2 / 100 = 0.02, the line's start (0.1, 0.1) moves to
            // (0.12, 0.08) in the shadow.
            EXPECT_FLOAT_EQ(cell(shadowLine, 6), 0.1f + 0.02f);
            EXPECT_FLOAT_EQ(cell(shadowLine, 7), 0.1f - 0.02f);
            EXPECT_EQ(cell(cellsOf(*list.primitives()[1]), 1), 1.0f);
        }
        list.clear();
        EXPECT_EQ(list.totalCells(), 0);
        EXPECT_TRUE(list.primitives().empty());
    }
}

TEST(DrawBuilders, RectangleBuildersFixScaleAnchorAngleAndValue) {
    const OutputRegion region{0, 0, 100, 100};
    DrawList list(region, 1.0f, true, 0, 2.0f, false);
    const DrawCells withValue = cellsOf(addRectWithValue(
        list, {0.5f, 0.5f}, {0.2f, 0.2f}, 3.0f, {0.1f, 0.2f}, 0.0f, {0.5f, 0.5f}, kRed, true, "r"));
    EXPECT_EQ(cell(withValue, 21), draw::kRectValue);
    const DrawCells plain =
        cellsOf(addPlainRect(list, {0.3f, 0.4f}, {0.0f, 0.0f}, kRed, true, "p"));
    EXPECT_EQ(cell(plain, 8), kFloor) << "a zero size still has the floor half size";
    EXPECT_EQ(cell(plain, 10), 1.0f);
    EXPECT_EQ(cell(plain, 11), kB);
    EXPECT_EQ(cell(plain, 13), 0.0f) << "sin of angle 0";
    EXPECT_EQ(cell(plain, 21), 0.0f);
}

TEST(DrawBuilders, AdvancingSegmentsMeetAtTheFirstEndPoint) {
    const OutputRegion region{0, 0, 200, 100};
    DrawList list(region, 1.0f, true, 0, 2.0f, false);
    Vec2f point{0.1f, 0.1f};
    // Headings run from straight up towards positive x, so a quarter turn moves only x: 0.1 + 0.4
    // / 2 = 0.3 at aspect 2. The second segment, heading 0, then moves only y, from 0.1 to 0.4.
    const float quarter = kPi / 2.0f;
    const DrawCells first =
        cellsOf(addSegmentFrom(list, point, quarter, 0.4f, true, kRed, false, "a"));
    EXPECT_FLOAT_EQ(point.x, 0.1f + 0.4f / 2.0f) << "x advances by length / aspect";
    EXPECT_NEAR(point.y, 0.1f, 1e-6f);
    // addSegmentFrom changes point in place, so the first end has to be copied before the second
    // call moves it on.
    const Vec2f firstEnd = point;
    const DrawCells second =
        cellsOf(addSegmentFrom(list, point, 0.0, 0.3f, true, kRed, false, "b"));
    EXPECT_NEAR(point.y, firstEnd.y + 0.3f, 1e-6f);
    // Each runs from its far end back to where it started: the first segment's start (its new
    // point) is the second's end.
    EXPECT_FLOAT_EQ(cell(first, 6), firstEnd.x * 2.0f);
    EXPECT_FLOAT_EQ(cell(second, 8), firstEnd.x * 2.0f);
    EXPECT_FLOAT_EQ(cell(second, 9), firstEnd.y);

    Vec2f still{0.5f, 0.5f};
    addSegmentFrom(list, still, 0.0, 0.2f, false, kRed, false, "c");
    EXPECT_EQ(still, (Vec2f{0.5f, 0.5f}));
}

} // namespace
} // namespace me

namespace me {
namespace {

TEST(DrawGuides, BoxesLinesBetweenTheirCornersAndTheOptionalFilledBox) {
    const OutputRegion region{0, 0, 160, 90};
    const DrawColour white{1, 1, 1, 1}, grey{0.5f, 0.5f, 0.5f, 1};
    const GuideBox first{{kB, kB}, {kOne, kOne}, 0.5f, white, true, "first"};
    const GuideBox last{{kB, kB}, {kOne, kOne}, 1.5f, grey, true, "last"};
    const GuideBox current{{kB, kB}, {kOne, kOne}, 0.8f, grey, false, "now"};
    for (const bool withCurrent : {false, true}) {
        SCOPED_TRACE(withCurrent);
        DrawList list(region, 1.0f, true, 0, 2.0f, true);
        addGuides(list, {0.4f, 0.6f}, first, last, white, true, {"a", "b", "c", "d"},
                  withCurrent ? &current : nullptr);
        const auto& p = list.primitives();
        ASSERT_EQ(p.size(), withCurrent ? 14u : 12u) << "each with its shadow copy";
        // With shadows on, odd indices are the main copies: 1 and 3 are the two boxes, 5, 7, 9 and
        // 11 the lines, 13 the optional box. The static_cast is unchecked, so a change to the
        // order in addGuides must be followed here.
        const auto a = static_cast<const RotatedRectPrimitive&>(*p[1]).corners();
        const auto b = static_cast<const RotatedRectPrimitive&>(*p[3]).corners();
        for (std::size_t k = 0; k < 4; ++k) {
            const DrawCells line = cellsOf(*p[5 + 2 * k]);
            EXPECT_EQ(p[5 + 2 * k]->type(), DrawPrimitive::kLine);
            // Line k joins corner k of the first box to corner k of the last. corners() gives
            // normalised x while a line's cells hold x times the aspect, hence the factor.
            EXPECT_FLOAT_EQ(cell(line, 6), a[2 * k] * list.aspect());
            EXPECT_FLOAT_EQ(cell(line, 7), a[2 * k + 1]);
            EXPECT_FLOAT_EQ(cell(line, 8), b[2 * k] * list.aspect());
            EXPECT_FLOAT_EQ(cell(line, 9), b[2 * k + 1]);
        }
        if (withCurrent) {
            EXPECT_EQ(cell(cellsOf(*p[13]), 21), draw::kRectValue);
        }
    }
}

} // namespace
} // namespace me

namespace me {
namespace {

// The stored texts keep the lengths the property readers and traces expect.
TEST(DrawTexts, StoredKeysAndNamesHaveTheirFixedLengths) {
    struct Case {
        StoredMessage text;
        std::size_t length;
    };
    const Case cases[] = {{msg::kDrawNamePrefix, 8},   {msg::kDrawKeyPosition, 9},
                          {msg::kDrawListEnabled, 12}, {msg::kDrawListCount, 14},
                          {msg::kDrawListCells, 14},   {msg::kDrawListTexture, 13},
                          {msg::kLabelTexture, 3}};
    // Only lengths are compared, and the text is shown when one differs, so an edit that keeps the
    // length passes.
    for (const Case& c : cases)
        EXPECT_EQ(loadStoredMessage(c.text, 0).size(), c.length) << loadStoredMessage(c.text, 0);
}

} // namespace
} // namespace me
