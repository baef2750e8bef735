#pragma once

#include "gpu/passes/module/module_effect_samples.h"
#include "runtime/text/stored_message.h"
#include "runtime/values/vector_math.h"

#include <array>
#include <optional>

namespace me {

// Where the module effect's scaling is centred: the given pair, or a point placed by (tx, ty)
// in half extents from the box's base point.
struct ModuleEffectCentre {
    bool fromPoint = false;
    Vec2f pair;
    float tx = 0, ty = 0;
    Vec2f base;
    Vec2f extent;

    Vec2f centre() const {
        return fromPoint ? Vec2f{kB * tx * extent.x + base.x, kB * ty * extent.y + base.y} : pair;
    }
};

// One guide rectangle: the box scaled about the centre, angle 0 and pivot (kB, kB).
struct GuideRect {
    Vec2f position;
    Vec2f size;
    float scale = 0;
    Vec4f colour;
    bool flag = true;
    StoredMessage name;
};

// The guides of one frame, in drawing order: the box at the first and at the last scale of the
// curve, four lines joining their corners k, and, when the last scale grows the picture, the
// box at the frame's own scale drawn with the rectangle value.
struct ModuleEffectGuides {
    static constexpr Vec2f kPivot{kB, kB};
    static constexpr float kAngle = 0;

    Vec2f centre; // the anchor of every rectangle
    GuideRect first;
    GuideRect last;
    Vec4f lineColour;
    bool lineFlag = true;
    std::array<StoredMessage, 4> lineNames{};
    std::optional<GuideRect> current;
};

// The colours the guides are drawn in.
struct GuideColours {
    Vec4f primary;
    Vec4f secondary;
};

ModuleEffectGuides moduleEffectGuides(const ModuleEffectCentre& centre, const EasingCurve& curve,
                                      const FrameTiming& timing, const SampleShaping& shaping,
                                      const GuideColours& colours);

} // namespace me
