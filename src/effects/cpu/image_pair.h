#pragma once

#include "effects/cpu/cpu_image.h"

namespace me {

class CallContext;

// The image the CPU render path draws into: a float RGBA working image and a destination in
// the output's pixel type over the same block, so the working image converts into the
// destination in place.
class ImagePair {
public:
    ImagePair() = default;
    ImagePair(ImagePair&& other) noexcept;
    ImagePair& operator=(ImagePair&& other) noexcept;

    // The working block is a fresh host allocation; an output that is not a drawable image
    // (no pixel type, a size of 0, rows shorter than their pixels) leaves the pair empty.
    bool fromHostBuffer(const CallContext& context, const ImageDesc& output, std::int32_t mode);
    bool fromHostBuffer(bool fromCommandEntry, const ImageDesc& output, std::int32_t mode);
    // Draws into a float image owned elsewhere; any other type leaves the pair empty.
    bool fromImage(const CpuImage& image);

    void setBounds(const IntRect& rect);
    void boundsFromDestination() { setBounds(destination.desc().rect); }
    bool isEmpty() const { return !working.isAddressable(); }

    // Every destination pixel outside inner becomes transparent black.
    void clearOutside(const IntRect& inner);

    // Turns the working image into the destination's pixel type in place and returns a view of
    // the destination sized to its totalBytes.
    CpuImage convertToDestination();

    IntRect bounds;
    FloatRect boundsF;
    CpuImage working;
    CpuImage destination;
};

// Whether the CPU path's images are bottom-up: the command entry's frames are by default
// (mode 0), mode 1 always is, other modes never are.
bool bottomUpFlag(bool fromCommandEntry, std::int32_t mode);
bool bottomUpFlag(const CallContext& context, std::int32_t mode);

IntRect intersect(const IntRect& a, const IntRect& b);
// a becomes its intersection with b; an empty result has size 0 at the clamped position.
void rectIntersectF(FloatRect& a, const FloatRect& b);
// As rectIntersectF, and says how far a's x and y moved.
void rectIntersectOffsetF(FloatRect& a, const FloatRect& b, float& dx, float& dy);

} // namespace me
