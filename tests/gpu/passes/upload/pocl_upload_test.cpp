// The upload road on PoCL: a host image becomes a texture at its place in the target, and reads
// back into a host buffer through the pack pass.
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/transfer/image_texture_transfer.h"
#include "gpu/passes/upload/texture_upload_queue.h"
#include "host/call_context.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/vector_math.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

// A 4 x 3 image at (3, 2) of a 10 x 10 output region, rows two pixels longer than its own.
// Bottom-up it lands five rows above the target's row 0 (10 - 2 - 3), top-down two.
TEST(PoclUpload, PlacesAHostImageInBothRowOrdersAndReadsItBack) {
    ME_REQUIRE_POCL_CONTEXT(context);
    context.outputRect = {0, 0, 10, 10};
    struct Case {
        bool bottomUp;
        std::int32_t type;
        int row;
    };
    for (const Case& c : {Case{true, pixel::kByte, 5}, Case{false, pixel::kByte, 2},
                          Case{true, pixel::kFloat, 5}, Case{false, pixel::kFloat, 2}}) {
        SCOPED_TRACE(testing::Message() << "bottomUp " << c.bottomUp << " type " << c.type);
        const std::uint64_t bpp = bytesPerPixelOf(c.type);
        const ImageDesc desc(c.type, 1, 6 * bpp, 0, {3, 2, 4, 3}, {}, c.bottomUp, 0);
        std::vector<unsigned char> host(desc.totalBytes, 0xee);
        // Channel c of pixel (x, y) in memory: (x * 50 + y * 20 + c * 3 + 1) / 255.
        const auto code = [](int x, int y, int ch) { return x * 50 + y * 20 + ch * 3 + 1; };
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    unsigned char* p = &host[std::size_t(y) * desc.rowBytes + std::size_t(x) * bpp];
                    if (c.type == pixel::kByte) {
                        p[ch] = std::uint8_t(code(x, y, ch));
                    } else {
                        const float f = float(code(x, y, ch)) / 255.0f;
                        std::memcpy(p + 4 * ch, &f, 4);
                    }
                }
        context.frame0.bindHostMemory(desc, host.data());
        CallContext call;
        TextureUploadQueue queue;
        TextureHandle target;
        queue.addFrameImage(call, context, kOne, 0, 0, 0, target);
        queue.run(context);
        ASSERT_TRUE(currentErrorContext().isClear());

        const std::vector<float> pixels = test::readTextureFloats(context, target);
        ASSERT_EQ(pixels.size(), 10u * 10u * 4u);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const int sx = x - 3, sy = y - c.row;
                    const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                    const float expected = inside ? float(code(sx, sy, ch)) / 255.0f : 0.0f;
                    ASSERT_EQ(pixels[(std::size_t(y) * 10 + x) * 4 + ch], expected)
                        << x << "," << y << " channel " << ch;
                }

        // Back into an 8-bit host buffer with padded rows: the pack pass's rounding gives the
        // codes back exactly.
        const ImageDesc outDesc(pixel::kByte, 1, 10 * 4 + 8, 0, {0, 0, 10, 10}, {}, 1, 0);
        std::vector<unsigned char> out(outDesc.totalBytes, 0xee);
        ImageBuffer output(ImageBuffer::kOutput);
        output.bindHostMemory(outDesc, out.data());
        readTexture(output, context, target);
        ASSERT_TRUE(currentErrorContext().isClear());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const int sx = x - 3, sy = y - c.row;
                    const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                    ASSERT_EQ(int(out[std::size_t(y) * 48 + std::size_t(x) * 4 + ch]),
                              inside ? code(sx, sy, ch) : 0)
                        << x << "," << y;
                }
        EXPECT_EQ(out[40], 0xee); // the padding after row 0
    }
}

} // namespace
} // namespace me
