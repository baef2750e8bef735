#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace me {

class CallContext;
class ImageBuffer;
class OwnedMemoryRef;
class TextureHandle;
struct PassContext;

// One image to become a named device texture.
struct UploadItem {
    // The region the target texture covers.
    enum RegionMode : std::int32_t {
        kOutputRegion = 0, // the render's output rectangle
        kImageRegion = 1,  // the image's own rectangle, an empty side counted as 1
        // any other value: the empty rectangle
    };

    // The scale kShift stands for the factor of the call's parameter-set version.
    UploadItem(const CallContext& call, const ImageBuffer& image, std::string name, float scale,
               std::int32_t filter, std::int32_t addressModeX, std::int32_t addressModeY,
               std::int32_t regionMode, TextureHandle& target);

    const ImageBuffer* image;
    std::string name;
    bool scaleEnabled; // the scale asked for is not kOne
    float scale;
    std::int32_t filter;
    std::int32_t addressModeX;
    std::int32_t addressModeY;
    std::int32_t regionMode;
    TextureHandle* target;
};

// The images of a render collected while it is set up, uploaded once before the passes run.
class TextureUploadQueue {
public:
    static constexpr const char* kFrameName0 = "frameImage";
    static constexpr const char* kFrameName1 = "layerImage";
    static constexpr const char* kStagingPrefix = "s.";

    // Frame image 0 over the output region.
    void addFrameImage(const CallContext& call, PassContext& context, float scale,
                       std::int32_t filter, std::int32_t addressModeX, std::int32_t addressModeY,
                       TextureHandle& target);
    // Frame images 0 and 1 over the output region, with the same settings.
    void addFramePair(const CallContext& call, PassContext& context, float scale,
                      std::int32_t filter, std::int32_t addressModeX, std::int32_t addressModeY,
                      TextureHandle& target0, TextureHandle& target1);
    // The layer image of the key; a key the render does not hold uploads as a missing image.
    void addLayerImage(const CallContext& call, PassContext& context, std::uint64_t key,
                       std::string name, float scale, std::int32_t filter,
                       std::int32_t addressModeX, std::int32_t addressModeY, TextureHandle& target,
                       std::int32_t regionMode);

    // Uploads the items in order while the thread's error context is clear, then empties the
    // list (items after an error are dropped) and is done.
    void run(PassContext& context);

    bool done() const { return done_; }
    const std::vector<UploadItem>& items() const { return items_; }

private:
    // The target is created over the item's region; a missing image leaves it cleared, any
    // other is staged in a texture of its own size and copied into place.
    static void upload(PassContext& context, const UploadItem& item, OwnedMemoryRef& scratch);

    bool done_ = false;
    std::vector<UploadItem> items_;
};

} // namespace me
