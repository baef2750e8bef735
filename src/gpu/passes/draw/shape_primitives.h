#pragma once

#include "gpu/passes/draw/draw_primitive.h"
#include "runtime/values/vector_math.h"

#include <vector>

// The primitives whose geometry is points, angles and radii. Points are in the output region's
// normalised coordinates; `offset` is added to every given point before anything else. Where a
// class says "x scaled", the x of its stored points is multiplied by the aspect, so distances
// are isotropic; elsewhere the kernel scales x itself.
namespace me {

// Two arms through a point, at the angle and a right angle from it (degrees).
class MarkerPrimitive final : public DrawPrimitive {
public:
    MarkerPrimitive(float aspect, Vec2f point, float angle, const DrawColour& colour, bool flag,
                    Vec2f offset, std::string_view name);
    void writeProperties(PropertyBag& bag) const override;

private:
    void appendShapeCells(DrawCells& cells) const override;

    Vec2f centre_;
    float sin1_, cos1_;
    Vec2f fit1_;
    float sin2_, cos2_;
    Vec2f fit2_;
};

// A straight stroke, x scaled; its angle is taken from the points as given.
class LinePrimitive final : public DrawPrimitive {
public:
    LinePrimitive(float aspect, Vec2f p0, Vec2f p1, const DrawColour& colour, bool flag,
                  Vec2f offset, std::string_view name);
    void writeProperties(PropertyBag& bag) const override;

private:
    void appendShapeCells(DrawCells& cells) const override;

    Vec2f start_, end_;
    float sin_, cos_;
    Vec2f fit_;
};

class DiscPrimitive final : public DrawPrimitive {
public:
    // scaleByDiagonal: the radius is given per half diagonal of the aspect-wide frame.
    DiscPrimitive(float aspect, Vec2f centre, float radius, bool scaleByDiagonal, bool outline,
                  const DrawColour& colour, bool flag, Vec2f offset, std::string_view name);
    void writeProperties(PropertyBag& bag) const override;

private:
    void appendShapeCells(DrawCells& cells) const override;

    Vec2f centre_;
    float radius_;
    bool outline_;
};

// A stroke with an arrowhead at its end and sample points along it, x scaled.
class SegmentPrimitive final : public DrawPrimitive {
public:
    static constexpr std::int32_t kShapeCells = 18; // before the samples
    // The sample count is clamped to [0, kMaxSegmentSamples]; easing may be null.
    SegmentPrimitive(float aspect, float head, Vec2f p0, Vec2f p1, std::int32_t sampleCount,
                     const SampleEasing* easing, const DrawColour& colour, bool flag, Vec2f offset,
                     std::string_view name);
    void writeProperties(PropertyBag& bag) const override;

    const std::vector<Vec2f>& samples() const { return samples_; }

private:
    void appendShapeCells(DrawCells& cells) const override;

    Vec2f start_, end_;
    float sin_, cos_;
    Vec2f fit_;
    Vec2f wingA_, wingB_;
    float headSize_;
    std::vector<Vec2f> samples_;
};

// The band between an outer radius and an inner one, never below 0.
class RingPrimitive final : public DrawPrimitive {
public:
    RingPrimitive(float width, Vec2f centre, float radius, const DrawColour& colour, Vec2f offset,
                  std::string_view name);
    void writeProperties(PropertyBag& bag) const override;

private:
    void appendShapeCells(DrawCells& cells) const override;

    Vec2f centre_;
    float outer_, inner_;
};

// An axis-aligned box: fill opacity valueA, border valueB line units wide.
class BoxPrimitive final : public DrawPrimitive {
public:
    BoxPrimitive(float aspect, Vec2f centre, Vec2f size, float valueA, float valueB,
                 const DrawColour& colour, bool flag, Vec2f offset, std::string_view name);
    void writeProperties(PropertyBag& bag) const override;

private:
    void appendShapeCells(DrawCells& cells) const override;

    Vec2f centre_;
    Vec2f halfSize_;
    float valueA_, valueB_;
};

} // namespace me
