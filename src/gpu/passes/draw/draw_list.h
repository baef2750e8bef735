#pragma once

#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/draw/draw_primitive.h"
#include "runtime/values/vector_math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace me {

// The 2-D shapes of one frame, in drawing order, with the settings they are drawn with. Built by
// the builders (draw_builders.h) during the frame and drawn once by drawPrimitiveList.
class DrawList {
public:
    static constexpr float kSoftness = 0.2f;     // edge ramp, in line units
    static constexpr std::size_t kReserved = 64; // primitives; a frame's guides stay below it

    // lineWidth is in pixels; aspectFactor is the frame's pixel aspect.
    DrawList(const OutputRegion& region, float aspectFactor, bool enabled, std::int32_t mode,
             float lineWidth, bool shadow);

    // Takes the primitive and returns it.
    template <class Primitive>
    Primitive& push(std::unique_ptr<Primitive> primitive) {
        Primitive& added = *primitive;
        totalCells_ += added.cellCount();
        primitives_.push_back(std::move(primitive));
        return added;
    }
    void clear();
    // Appends every primitive's cells, in list order, after growing the vector's room once.
    void serialise(DrawCells& cells) const;

    const OutputRegion& region() const { return *region_; }
    float aspect() const { return aspect_; }
    bool enabled() const { return enabled_; }
    std::int32_t mode() const { return mode_; }
    float lineUnit() const { return lineUnit_; } // a line width, in heights
    float halfLineUnit() const { return halfLineUnit_; }
    float inverseLineUnit() const { return inverseLineUnit_; }
    float softness() const { return softness_; }
    bool shadow() const { return shadow_; }
    Vec2f shadowOffset() const { return shadowOffset_; } // normalised: right and down
    const DrawColour& shadowColour() const { return shadowColour_; }
    const std::vector<std::unique_ptr<DrawPrimitive>>& primitives() const { return primitives_; }
    std::int32_t totalCells() const { return totalCells_; }

private:
    const OutputRegion* region_;
    float aspect_;
    bool enabled_;
    std::int32_t mode_;
    float lineUnit_;
    float halfLineUnit_;
    float inverseLineUnit_;
    float softness_ = kSoftness;
    bool shadow_;
    Vec2f shadowOffset_;
    DrawColour shadowColour_{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<std::unique_ptr<DrawPrimitive>> primitives_;
    std::int32_t totalCells_ = 0;
};

} // namespace me
