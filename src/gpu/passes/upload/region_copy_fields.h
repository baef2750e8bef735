#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

// The parameters of the region copy and region blend kernels that follow the pass header.
namespace me {

// Rectangle a placed in region b, in b's pixels: y counted from b's top when topDown is set
// (both rectangles top-down), else from b's bottom, the texture's row 0.
OutputRegion relativeRect(const OutputRegion& a, const OutputRegion& b, bool topDown);

struct RegionCopyFields {
    OutputRegion source; // relativeRect of the source in the launch region
    std::uint32_t texel = 0;
    float texelWidth = 0;
    float texelHeight = 0;
    float scale = 0;
    std::uint32_t topDown = 0;
    std::uint32_t scaleFlag = 0;
    std::uint32_t last = 0;
    std::int32_t formatIndex = 0;
};
static_assert(sizeof(RegionCopyFields) == 48);

// Source a drawn into launch region b.
RegionCopyFields regionCopyFields(const OutputRegion& a, const OutputRegion& b, bool texel,
                                  bool topDown, bool scaleFlag, float scale, bool last,
                                  std::int32_t formatCode);

struct RegionBlendFields {
    OutputRegion target; // relativeRect of b in the launch region
    OutputRegion source; // relativeRect of a in the launch region
    float value = 0;
    std::uint32_t topDown = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
    std::int32_t formatIndex = 0;
};
static_assert(sizeof(RegionBlendFields) == 52);

// Source rectangle a drawn over rectangle b of launch region c.
RegionBlendFields regionBlendFields(const OutputRegion& a, const OutputRegion& b,
                                    const OutputRegion& c, bool topDown, bool second, float value,
                                    bool third, std::int32_t formatCode);

} // namespace me
