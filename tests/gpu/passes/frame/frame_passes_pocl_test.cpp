// The render road's frame passes on PoCL, against references of where each pixel of the frame
// lands, on asymmetric patterns so that flipped rows or shifted rectangles show.
#include "../image/pass_pictures.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/frame/frame_output.h"
#include "gpu/passes/frame/frame_transforms.h"
#include "gpu/passes/frame/image_overlay.h"
#include "runtime/values/vector_math.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace me::test {
namespace {

// Fills the output memory before a pass, so any byte the pass should have left alone can be told
// from one it wrote.
constexpr unsigned char kUntouched = 0xA5;
constexpr Texel kClear{0, 0, 0, 0};

// Frame rows from the top against texture (or memory) rows of a rectangle of height h.
int fromTop(int row, int height, bool topDown) {
    // The flip is its own inverse, so the same call turns frame rows into memory rows and back: at
    // height 8, row 0 becomes 7 and 7 becomes 0.
    return topDown ? row : height - 1 - row;
}

// The right and bottom edges are excluded, so a region of zero width or height holds no pixel.
bool inside(const OutputRegion& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// What an image of the pixel type keeps of a channel value, read back as a float. The
// pattern's values are sixteenths, which halves hold exactly.
float kept(float c, std::int32_t type) {
    // Bytes keep steps of 1/255: 0.5 scales to 127.5, rounds to 128 and reads back as 128/255, the
    // value channelAt gets from the byte.
    if (type == pixel::kByte)
        return float(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)) / 255.0f;
    return c;
}

// Copies float and half channels out with memcpy, since a row may start at an address that is not
// aligned for them, as with padBytes = 2.
float channelAt(const unsigned char* pixel, std::int32_t type, int c) {
    switch (type) {
    case pixel::kFloat: {
        float v;
        std::memcpy(&v, pixel + 4 * c, 4);
        return v;
    }
    case pixel::kHalf: {
        std::uint16_t h;
        std::memcpy(&h, pixel + 2 * c, 2);
        return halfToFloat(h);
    }
    default:
        return float(pixel[c]) / 255.0f;
    }
}

struct OutputCase {
    const char* name;
    OutputRegion texture;
    OutputRegion image;
    std::uint64_t padBytes = 0; // beyond three pixels of padding per row
};

// The same rectangle; a texture inside the image; a texture moved right and down against the
// image; an image inside a larger texture, whose first pixel the pack cannot start from.
const OutputCase kOutputCases[] = {
    {"same", {0, 0, 12, 8}, {0, 0, 12, 8}},
    {"inside", {2, 1, 6, 4}, {0, 0, 10, 7}},
    {"shifted", {2, 1, 12, 8}, {0, 0, 10, 7}},
    {"inner", {0, 0, 16, 12}, {3, 2, 9, 6}},
    {"rows not whole pixels apart", {0, 0, 12, 8}, {0, 0, 12, 8}, 2},
};

// Runs each case for both row orders, three pixel types and both memories, then works back from
// every pixel of the image to the frame and on to the texel that should be there.
TEST(FramePassesOnPocl, DrawsTheSharedPartIntoEachPixelTypeAndMemory) {
    ME_REQUIRE_POCL_CONTEXT(context);
    for (const OutputCase& c : kOutputCases)
        for (const bool topDown : {true, false})
            for (const std::int32_t type : {pixel::kFloat, pixel::kHalf, pixel::kByte})
                for (const bool onDevice : {true, false}) {
                    SCOPED_TRACE(::testing::Message()
                                 << c.name << " topDown " << topDown << " type " << type
                                 << (onDevice ? " device" : " host"));
                    const Picture pattern = asymmetricPattern(c.texture.width, c.texture.height);
                    TextureHandle texture = uploadedPicture(context, pattern);
                    texture.texture()->region = c.texture;

                    const std::uint64_t bpp = bytesPerPixelOf(type);
                    // Three spare pixels follow each row. With padBytes = 2 and 16-byte pixels, a
                    // width of 12 gives 16 * 15 + 2 = 242 bytes, which no whole number of pixels
                    // fills.
                    const std::uint64_t pitch = bpp * std::uint64_t(c.image.width + 3) + c.padBytes;
                    const ImageDesc desc(type, 1, pitch, 0,
                                         {c.image.x, c.image.y, c.image.width, c.image.height},
                                         ScaleRatio(), topDown ? 0 : 1, 0);
                    std::vector<unsigned char> bytes(desc.totalBytes, kUntouched);
                    ImageBuffer image(ImageBuffer::kOutput);
                    OwnedMemoryRef block;
                    if (onDevice) {
                        ASSERT_TRUE(context.allocateMemory(desc.totalBytes, block,
                                                           AllocOptions().forDevice()));
                        // The device block gets the fill pattern too, so pixels outside the shared
                        // part can be checked after the copy back.
                        context.copyMemory(block, MemoryRef::host(bytes.data(), bytes.size()),
                                           CopyRegion());
                        image.geometry = desc;
                        image.memory.assign(block);
                    } else {
                        image.bindHostMemory(desc, bytes.data());
                    }

                    drawTextureToImage(context, texture, image, topDown);
                    // Checked before the bytes are read, so a failed launch is reported as such
                    // and not as a wrong pixel.
                    ASSERT_TRUE(currentErrorContext().isClear());
                    if (onDevice)
                        context.copyMemory(MemoryRef::host(bytes.data(), bytes.size()), block,
                                           CopyRegion());

                    // pitch / bpp rounds down to the width plus three, so the loop takes in the
                    // padding pixels as well, which must keep their fill.
                    for (int m = 0; m < c.image.height; ++m)
                        for (int col = 0; col < int(pitch / bpp); ++col) {
                            const unsigned char* p =
                                bytes.data() + std::uint64_t(m) * pitch + std::uint64_t(col) * bpp;
                            const int fx = c.image.x + col;
                            // In the shifted case with rows running upward, m = 0 is frame row 6;
                            // that is row 5 of the texture's rectangle and, counted from below,
                            // pattern row 8 - 1 - 5 = 2.
                            const int fy = c.image.y + fromTop(m, c.image.height, topDown);
                            if (col >= c.image.width || !inside(c.texture, fx, fy)) {
                                for (std::uint64_t b = 0; b < bpp; ++b)
                                    ASSERT_EQ(p[b], kUntouched) << "pixel " << col << ", " << m;
                                continue;
                            }
                            const Texel& t =
                                pattern.at(fx - c.texture.x,
                                           fromTop(fy - c.texture.y, c.texture.height, topDown));
                            for (int ch = 0; ch < 4; ++ch)
                                ASSERT_EQ(channelAt(p, type, ch), kept(t[std::size_t(ch)], type))
                                    << "pixel " << col << ", " << m << " channel " << ch;
                        }
                }
}

// For each destination pixel the reference goes the other way: from the pixel's centre to its
// place within the target, then to a point of the source pattern.
TEST(FramePassesOnPocl, InputTransformPlacesTheSourceAtTheTarget) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const OutputRegion sourceRect{3, 2, 12, 8};
    const OutputRegion region{1, 0, 20, 14};
    const Picture pattern = asymmetricPattern(sourceRect.width, sourceRect.height);
    TextureHandle source = uploadedPicture(context, pattern);
    struct Case {
        OutputRegion target;
        bool linear, zoom;
        float amount;
    };
    const Case cases[] = {
        {sourceRect, false, false, 1.0f},  // the source where it is, exactly
        {{2, 4, 18, 9}, true, true, 1.5f}, // stretched, filtered and zoomed about the centre
    };
    for (const Case& c : cases)
        for (const bool topDown : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "linear " << c.linear << " topDown " << topDown);
            const Picture out = runTwice(context, region, [&](TextureHandle& destination) {
                inputTransformPass(context, source, destination, sourceRect, c.target, region,
                                   c.linear, c.zoom, c.amount, topDown);
            });
            EXPECT_EQ(source.texture()->filter, 0) << "the source's sampling is restored";
            const Picture expected = eachPixel(region.width, region.height, [&](int x, int y) {
                // In frame pixels: (fx, fy) is the pixel's centre, y from the top.
                const float fx = float(region.x + x) + 0.5f;
                const float fy = float(region.y + fromTop(y, region.height, topDown)) + 0.5f;
                const OutputRegion& b = c.target;
                // Outside the target nothing of the source shows, and the pass must leave clear
                // pixels there, not old content.
                if (fx < b.x || fy < b.y || fx > b.x + b.width || fy > b.y + b.height)
                    return kClear;
                float tx = (fx - b.x) / b.width, ty = (fy - b.y) / b.height;
                // Dividing by the amount enlarges: at 1.5 the target's left edge, tx = 0, reads
                // the source at 0.5 - 0.5 / 1.5, about 0.167.
                if (c.zoom) {
                    tx = 0.5f + (tx - 0.5f) / c.amount;
                    ty = 0.5f + (ty - 0.5f) / c.amount;
                }
                // The source's own rows run the same way as the region's.
                return sample(pattern, tx, topDown ? ty : 1.0f - ty, c.linear ? 1 : 0, 0);
            });
            expectRegion(out, expected, region, kFloatTolerance, kSentinelValue);
        }
}

// Builds the expected picture by mapping each destination pixel back into the source, once the
// point and the source's centre are known in frame pixels.
TEST(FramePassesOnPocl, CompositeMovesTheSourceCentreToThePoint) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const OutputRegion sourceRect{2, 3, 16, 10};
    // The destination's texture is two pixels larger than the region runTwice is given.
    const OutputRegion destinationRect{-1, 1, 22, 18};
    const Picture pattern = asymmetricPattern(sourceRect.width, sourceRect.height);
    TextureHandle source = uploadedPicture(context, pattern);
    struct Case {
        float u, v, scale;
        bool keepUp, topDown;
    };
    // Offsets of exactly three source columns and two rows, so at scale 1 the reference lands on
    // whole texels and can be compared with no tolerance.
    const float right = 0.5f + 3.0f / 16.0f, down = 0.5f + 2.0f / 10.0f;
    const Case cases[] = {
        {0.5f, 0.5f, 1.0f, true, true},    {right, down, 1.0f, true, true},
        {right, down, 1.0f, true, false},  {right, down, 1.0f, false, true},
        {right, down, 1.0f, false, false}, {0.5f, 0.5f, 2.0f, true, false},
        {0.25f, 0.5f, 0.0f, true, true}, // no usable scale: 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << ", " << c.v << " scale " << c.scale
                                          << " keepUp " << c.keepUp << " topDown " << c.topDown);
        const Picture out = runTwice(context, {0, 0, 20, 16}, [&](TextureHandle& destination) {
            // Places the destination in the frame before the pass runs; its corner at x = -1 lies
            // left of the frame's origin.
            destination.texture()->region = destinationRect;
            compositeAtPoint(context, source, destination, sourceRect, c.keepUp, c.scale, c.u, c.v,
                             c.topDown);
        });
        // In frame pixels, y from the top: the point P and the source's centre C.
        const float scale = c.scale > 0.0f ? c.scale : 1.0f;
        const float px = sourceRect.x + c.u * sourceRect.width;
        // keepUp decides which end v counts from: v = 0.7 gives 3 + 7 = 10, two rows below the
        // centre at 8, and without keepUp 3 + 3 = 6, two rows above it.
        const float py = sourceRect.y + (c.keepUp ? c.v : 1.0f - c.v) * sourceRect.height;
        const float cx = sourceRect.x + sourceRect.width / 2.0f;
        const float cy = sourceRect.y + sourceRect.height / 2.0f;
        const int height = destinationRect.height;
        const Picture expected = eachPixel(destinationRect.width, height, [&](int x, int y) {
            const float qx = float(destinationRect.x + x) + 0.5f;
            const float qy = float(destinationRect.y + fromTop(y, height, c.topDown)) + 0.5f;
            // Inverse mapping: a step of one destination pixel moves 1 / scale in the source, so
            // scale 2 repeats each texel twice along both axes. floor, unlike a plain cast, keeps
            // -0.5 out of texel 0.
            const int i = int(std::floor(cx + (qx - px) / scale - sourceRect.x));
            const int j = int(std::floor(cy + (qy - py) / scale - sourceRect.y));
            if (i < 0 || j < 0 || i >= sourceRect.width || j >= sourceRect.height)
                return kClear;
            return pattern.at(i, fromTop(j, sourceRect.height, c.topDown));
        });
        expectRegion(out, expected, {0, 0, destinationRect.width, height}, 0.0f, kSentinelValue);
    }
}

// Mixes colours that are not multiplied by alpha: top at alpha 0.25 moves each colour a quarter of
// the way to its own, and a bottom alpha of 1 stays 0.25 + 0.75 = 1.
Texel over(const Texel& top, const Texel& bottom) {
    const float a = top[3];
    return {bottom[0] + (top[0] - bottom[0]) * a, bottom[1] + (top[1] - bottom[1]) * a,
            bottom[2] + (top[2] - bottom[2]) * a, a + bottom[3] * (1.0f - a)};
}

// An image of the picture's rows, top row first in memory unless bottomUp.
std::vector<float> imageBytes(const Picture& picture, bool bottomUp) {
    // Rows follow each other without padding, four floats per pixel, which is the 16 * width pitch
    // that runOverlay declares.
    std::vector<float> floats;
    for (int m = 0; m < picture.height; ++m) {
        const int row = bottomUp ? picture.height - 1 - m : m;
        for (int x = 0; x < picture.width; ++x)
            for (const float v : picture.at(x, row))
                floats.push_back(v);
    }
    return floats;
}

// A picture whose alpha varies, rows counted from the top.
Picture overlayPicture(int w, int h) {
    Picture p = asymmetricPattern(w, h);
    // Alpha steps through 0, 0.25, 0.5, 0.75 and 1, shifted by two from row to row, so clear,
    // mixed and opaque pixels all occur.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y)[3] = float((x + 2 * y) % 5) / 4.0f;
    return p;
}

// The overlay's texture rows run upward, as its placement between bottom edges says.
Picture overlaid(const Picture& frame, const Picture& top, const OutputRegion& imageRect,
                 const OutputRegion& clip) {
    return eachPixel(frame.width, frame.height, [&](int x, int y) {
        // The frame's rows run upward, so y is flipped first; the clip is in frame coordinates,
        // hence the added corner of imageRect. Pixels outside the clip or beyond the picture keep
        // the frame's colour.
        const int fy = frame.height - 1 - y;
        if (!inside(clip, imageRect.x + x, imageRect.y + fy) || x >= top.width || fy >= top.height)
            return frame.at(x, y);
        return over(top.at(x, fy), frame.at(x, y));
    });
}

Picture runOverlay(PassContext& context, const Picture& frame, std::vector<float>& floats,
                   int width, int height, bool bottomUp, const OutputRegion& imageRect,
                   const OutputRegion& clip) {
    TextureHandle frameTexture = uploadedPicture(context, frame);
    ImageBuffer image(ImageBuffer::kInput);
    // The image is bound to the caller's floats, which must stay alive and unresized until the
    // pass has run.
    image.bindHostMemory(ImageDesc(pixel::kFloat, 1, 16 * std::uint64_t(width), 0,
                                   {0, 0, width, height}, ScaleRatio(), bottomUp ? 1 : 0, 0),
                         floats.data());
    return runTwice(context, {0, 0, frame.width, frame.height}, [&](TextureHandle& output) {
        overlayHostImage(context, image, frameTexture, output, imageRect, clip);
    });
}

TEST(FramePassesOnPocl, OverlaysTheClippedImageWhicheverWayItsRowsRun) {
    ME_REQUIRE_POCL_CONTEXT(context);
    // The corner (5, 4) is not the origin, so clip coordinates and picture coordinates differ: the
    // first clip, at (8, 6), starts at column 3 and row 2 of the picture.
    const OutputRegion imageRect{5, 4, 20, 16};
    const Picture frame = shiftedPattern(20, 16, 0.0f);
    const Picture top = overlayPicture(20, 16);
    const OutputRegion clips[] = {
        {8, 6, 10, 7},   // inside the image
        {20, 15, 10, 9}, // over its bottom-right corner
        {8, 6, 0, 7},    // empty: the frame alone
    };
    for (const OutputRegion& clip : clips)
        for (const bool bottomUp : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "clip " << clip.x << ", " << clip.width << " bottomUp " << bottomUp);
            std::vector<float> floats = imageBytes(top, bottomUp);
            const Picture out =
                runOverlay(context, frame, floats, 20, 16, bottomUp, imageRect, clip);
            expectRegion(out, overlaid(frame, top, imageRect, clip), {0, 0, 20, 16},
                         kFloatTolerance, kSentinelValue);
        }
}

// Compares a larger overlay with the same reference before it enlarges the result and saves it as
// a PNG for viewing.
TEST(FramePassesOnPocl, WritesAPictureOfAnOverlaidFrame) {
    ME_REQUIRE_POCL_CONTEXT(context);
    constexpr int kW = 96, kH = 64;
    const OutputRegion imageRect{0, 0, kW, kH};
    const OutputRegion clip{12, 8, 60, 40};
    Picture frame(kW, kH);
    Picture top(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int fy = kH - 1 - y; // texture row y, from the top
            frame.at(x, y) = {float(x) / kW, 0.3f, float(fy) / kH, 1.0f};
            // The disc has its centre at row 20 and radius 15, so it reaches up past row 8, where
            // the clip starts, and its upper part must be missing from the result.
            const float dx = float(x - 30), dy = float(fy - 20);
            const bool disc = dx * dx + dy * dy < 15.0f * 15.0f;
            // A white disc at the clip's top edge, cut by it.
            top.at(x, fy) = disc ? Texel{1, 1, 1, 0.9f} : kClear;
        }
    std::vector<float> floats = imageBytes(top, true);
    const Picture out = runOverlay(context, frame, floats, kW, kH, true, imageRect, clip);
    expectRegion(out, overlaid(frame, top, imageRect, clip), imageRect, kFloatTolerance,
                 kSentinelValue);

    constexpr int kZoom = 4;
    juce::Image image(juce::Image::ARGB, kW * kZoom, kH * kZoom, true);
    const auto byte = [](float v) {
        return juce::uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    for (int y = 0; y < kH * kZoom; ++y)
        for (int x = 0; x < kW * kZoom; ++x) {
            const Texel& p = out.at(x / kZoom, kH - 1 - y / kZoom); // picture rows from the top
            // Texels hold blue first while juce::Colour takes red, green, blue and alpha, so the
            // first and third channels change places.
            image.setPixelAt(x, y, juce::Colour(byte(p[2]), byte(p[1]), byte(p[0]), byte(p[3])));
        }
    const std::filesystem::path folder(ME_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    const juce::File file(juce::String((folder / "frame_overlay.png").string()));
    // juce::FileOutputStream appends to a file that exists, so an old picture has to go first or
    // the new one would be written after it.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
}

} // namespace
} // namespace me::test
