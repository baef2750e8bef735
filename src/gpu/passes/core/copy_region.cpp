/*
 * Decides whether a copy between two images can be one linear move or has to go row by row, and
 * fills in the fields that this form needs.
 */
#include "gpu/passes/core/copy_region.h"

namespace me {

CopyRegion& CopyRegion::forImages(const ImageCopyView& destination, const ImageCopyView& source,
                                  bool forceLinear) {
    const bool dense = destination.pitch == destination.rowBytes && source.pitch == source.rowBytes;
    if (destination.pitch == source.pitch && (forceLinear || dense)) {
        // With 4 rows of 100 bytes at pitch 128, a forced linear copy takes 512 - 128 + 100 = 484
        // bytes, leaving out the last row's padding.
        linear = true;
        // An empty image has no last row to end at.
        length = source.height > 0 ? source.totalBytes - source.pitch + source.rowBytes : 0;
        return *this;
    }
    linear = false;
    destinationPitch = destination.pitch;
    sourcePitch = source.pitch;
    rowBytes = destination.rowBytes;
    rows = destination.height > 0 ? std::uint64_t(destination.height) : 0;
    return *this;
}

} // namespace me
