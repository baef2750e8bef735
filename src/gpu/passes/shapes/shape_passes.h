#pragma once

#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/shapes/shape_block.h"

#include <cstdint>

// Passes that draw one rotated, rounded rectangle over their input; docs/kernels.md says how.
namespace me {

struct PassContext;
class TextureHandle;

// The source scaled by valueA inside the shape and valueB outside.
void shapePass(PassContext& context, const TextureHandle& source, const TextureHandle& destination,
               const OutputRegion& region, float aspectFactor, float valueA,
               const ShapeRecord& shape, float valueB);
// The source masked by the shape; with the record's followUp set, the shape's rotated extents
// are written back into the record and the destination is softened by a scale blur about the
// shape, sized by those extents.
void shapeAndBlurPass(PassContext& context, const TextureHandle& source, TextureHandle& destination,
                      const OutputRegion& region, float aspectFactor, ShapeRecord& shape);
// From inputA to inputB inside the shape, pulsing with t.
void timedShapePass(PassContext& context, const TextureHandle& inputA, const TextureHandle& inputB,
                    const TextureHandle& destination, const OutputRegion& region,
                    float aspectFactor, float t, float valueA, float valueB,
                    const ShapeRecord& shape, std::int32_t count);
// The shape with outlines in the context's secondary colour, its inset area in the primary
// one, and the context's line width.
void twoColourShapePass(PassContext& context, const TextureHandle& source,
                        const TextureHandle& destination, const OutputRegion& region, bool flag,
                        float aspectFactor, const ShapeRecord& shape, std::int32_t count);

} // namespace me
