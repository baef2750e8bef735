/*
 * Turns the rectangles and switches of a region draw into the plain numbers its kernel reads. Both
 * builders express their rectangles relative to the launch region through one shared function,
 * store switches as 0 or 1 and map the format code to an index.
 */
#include "gpu/passes/upload/region_copy_fields.h"

#include "gpu/passes/transfer/format_index.h"
#include "runtime/values/vector_math.h"

#include <algorithm>
#include <limits>

namespace me {
namespace {

// Host rectangles may lie anywhere in 32 bits; their differences must not overflow.
std::int32_t narrow(std::int64_t v) {
    // A difference of 3,000,000,000 becomes 2,147,483,647 here, where a cast would make it
    // negative.
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

} // namespace

OutputRegion relativeRect(const OutputRegion& a, const OutputRegion& b, bool topDown) {
    // With a at y 10 and 20 high, and b at y 0 and 100 high, top-down gives 10 - 0 = 10 and
    // bottom-up gives 0 + 100 - 10 - 20 = 70, the gap between the bottom edges. Widening the first
    // operand makes the whole sum 64-bit.
    const std::int64_t y =
        topDown ? std::int64_t(a.y) - b.y : std::int64_t(b.y) + b.height - a.y - a.height;
    return {narrow(std::int64_t(a.x) - b.x), narrow(y), a.width, a.height};
}

RegionCopyFields regionCopyFields(const OutputRegion& a, const OutputRegion& b, bool texel,
                                  bool topDown, bool scaleFlag, float scale, bool last,
                                  std::int32_t formatCode) {
    RegionCopyFields f;
    f.source = relativeRect(a, b, topDown);
    f.texel = texel ? 1 : 0;
    if (texel) {
        // A source 200 wide gives kOne / 200. Without texel both fields keep their 0 and nothing
        // is divided by the size.
        f.texelWidth = kOne / float(a.width);
        f.texelHeight = kOne / float(a.height);
    }
    f.scale = scale;
    f.topDown = topDown ? 1 : 0;
    f.scaleFlag = scaleFlag ? 1 : 0;
    f.last = last ? 1 : 0;
    f.formatIndex = formatIndexOf(formatCode);
    return f;
}

RegionBlendFields regionBlendFields(const OutputRegion& a, const OutputRegion& b,
                                    const OutputRegion& c, bool topDown, bool second, float value,
                                    bool third, std::int32_t formatCode) {
    RegionBlendFields f;
    // Both rectangles are measured from c, not from each other, so the kernel can compare them in
    // one coordinate system.
    f.target = relativeRect(b, c, topDown);
    f.source = relativeRect(a, c, topDown);
    f.value = value;
    f.topDown = topDown ? 1 : 0;
    f.second = second ? 1 : 0;
    f.third = third ? 1 : 0;
    f.formatIndex = formatIndexOf(formatCode);
    return f;
}

} // namespace me
