#pragma once

#include <cstdint>
#include <limits>

namespace me {

// The geometry of an image that a copy between two images needs.
struct ImageCopyView {
    std::int32_t height = 0;
    std::uint64_t rowBytes = 0;   // bytes per pixel times width
    std::uint64_t pitch = 0;      // bytes from one row to the next
    std::uint64_t totalBytes = 0; // pitch times height
};

// What a copy between two memory views moves: one linear range, or rows.
struct CopyRegion {
    static constexpr std::uint64_t kWholeSource = std::numeric_limits<std::uint64_t>::max();

    bool async = false;
    std::uint64_t length = kWholeSource; // linear copies
    bool linear = true;
    std::uint64_t destinationPitch = 0; // row copies
    std::uint64_t sourcePitch = 0;
    std::uint64_t rowBytes = 0;
    std::uint64_t rows = 0;

    CopyRegion& setAsync() {
        async = true;
        return *this;
    }
    CopyRegion& setLength(std::uint64_t n) {
        length = n;
        return *this;
    }
    // One linear copy when both images have the same pitch and are dense (or forceLinear),
    // from the first byte of the first row to the last byte of the last; rows otherwise.
    CopyRegion& forImages(const ImageCopyView& destination, const ImageCopyView& source,
                          bool forceLinear);
};

} // namespace me
