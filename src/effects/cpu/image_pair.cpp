/*
 * Sets up the float working image and the output-typed destination that drawing uses, and provides
 * the rectangle clipping for it. A pair built for a host buffer has both images on one block,
 * owned by the destination; a pair built from an existing image has destination geometry only.
 * Both builders reset the pair first, so a failure leaves it empty, and both set the bounds last.
 */
#include "effects/cpu/image_pair.h"

#include "effects/render_constants.h"
#include "host/call_context.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace me {

// The block stays at its address when ownership moves, so the working view remains valid in the
// new pair. The other pair loses its memory but keeps its bounds.
ImagePair::ImagePair(ImagePair&& other) noexcept
    : bounds(other.bounds), boundsF(other.boundsF), working(std::move(other.working)),
      destination(std::move(other.destination)) {}

ImagePair& ImagePair::operator=(ImagePair&& other) noexcept {
    if (this != &other) {
        bounds = other.bounds;
        boundsF = other.boundsF;
        working = std::move(other.working);
        destination = std::move(other.destination);
    }
    return *this;
}

bool bottomUpFlag(bool fromCommandEntry, std::int32_t mode) {
    return mode == 0 ? fromCommandEntry : mode == 1;
}

bool bottomUpFlag(const CallContext& context, std::int32_t mode) {
    return bottomUpFlag(context.fromCommandEntry(), mode);
}

bool ImagePair::fromHostBuffer(const CallContext& context, const ImageDesc& output,
                               std::int32_t mode) {
    return fromHostBuffer(context.fromCommandEntry(), output, mode);
}

// The pair is reset before output is read, so output must not refer to one of this pair's own
// descriptors.
bool ImagePair::fromHostBuffer(bool fromCommandEntry, const ImageDesc& output, std::int32_t mode) {
    *this = ImagePair();
    if (!output.isDrawable())
        return false;
    const std::uint8_t bottomUp = bottomUpFlag(fromCommandEntry, mode) ? 1 : 0;
    const std::uint64_t floatRowBytes = std::uint64_t(output.rect.width) * 16;
    // The shared block needs rows wide enough for either format. A 100-pixel row takes 1600 bytes
    // as float, so an output pitch of 400 gives 1600 and one of 2048 stays 2048.
    const ImageDesc workingDesc(pixel::kFloat, 0, std::max(floatRowBytes, output.rowBytes),
                                output.fieldMode, output.rect, output.ratio, bottomUp, 0);
    if (!working.allocate(workingDesc)) {
        working.clear();
        return false;
    }
    const ImageDesc destinationDesc(output.pixelType, output.bgrOrder, output.rowBytes,
                                    output.fieldMode, output.rect, output.ratio, bottomUp, 0);
    // The destination owns the block and the working image views it, as after a move.
    destination.share(destinationDesc, working, true);
    // Has to follow the transfer above, because it views the block through the destination.
    working.share(workingDesc, destination, false);
    setBounds(output.rect);
    return true;
}

bool ImagePair::fromImage(const CpuImage& image) {
    *this = ImagePair();
    if (image.desc().pixelType != pixel::kFloat || !image.isAddressable())
        return false;
    working.copyFrom(image);
    // The destination gets no memory here, so clearOutside does nothing on such a pair.
    destination.setGeometry(image.desc());
    setBounds(image.desc().rect);
    return true;
}

// Integer drawing clips to one rectangle and fractional drawing to the other, so both must change
// together.
void ImagePair::setBounds(const IntRect& rect) {
    bounds = rect;
    boundsF = FloatRect::from(rect);
}

void ImagePair::clearOutside(const IntRect& inner) {
    if (!destination.isAddressable())
        return;
    const auto& d = destination.desc();
    const IntRect keep = intersect(inner, d.rect);
    const auto bpp = d.bytesPerPixel;
    for (std::int32_t y = d.rect.y; y < d.rect.bottom(); ++y) {
        std::byte* row = destination.pixelAddress(d.rect.x, y);
        // Rows above or below the kept area, or all rows when nothing is kept, are cleared in one
        // go.
        if (keep.isEmpty() || y < keep.y || y >= keep.bottom()) {
            std::memset(row, cpu::kClearOutsideByte, d.contentRowBytes);
            continue;
        }
        // Clears left of the kept area, then right of it. For a row of 10 pixels of 4 bytes that
        // keeps 3 to 6, this is 12 bytes from the start and 12 bytes from byte 28.
        std::memset(row, cpu::kClearOutsideByte, std::uint64_t(keep.x - d.rect.x) * bpp);
        std::memset(row + std::uint64_t(keep.right() - d.rect.x) * bpp, cpu::kClearOutsideByte,
                    std::uint64_t(d.rect.right() - keep.right()) * bpp);
    }
}

IntRect intersect(const IntRect& a, const IntRect& b) {
    const std::int32_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    // The sums are 64-bit because x + width may pass the int32 range, as 2000000000 + 1000000000
    // does. Disjoint rectangles give size 0.
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
    return {x, y, std::int32_t(std::max<std::int64_t>(right - x, 0)),
            std::int32_t(std::max<std::int64_t>(bottom - y, 0))};
}

void rectIntersectF(FloatRect& a, const FloatRect& b) {
    float dx = 0.0f, dy = 0.0f;
    rectIntersectOffsetF(a, b, dx, dy);
}

void rectIntersectOffsetF(FloatRect& a, const FloatRect& b, float& dx, float& dy) {
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const float right = std::min(a.right(), b.right());
    const float bottom = std::min(a.bottom(), b.bottom());
    // Taken before a is overwritten. With a.x = -2 and b.x = 0, dx is 2; neither offset is
    // negative.
    dx = x - a.x;
    dy = y - a.y;
    a = {x, y, std::max(right - x, 0.0f), std::max(bottom - y, 0.0f)};
}

} // namespace me
