/*
 * Checks the pixel format mappings, the reading of CPU images on the command road and GPU frames
 * on the callback road, and the creation of output frames. HostFramesTest gives every test a fresh
 * Host and request record and an empty error state. A read or creation that fails returns false
 * and leaves a record on top of the current error context, which the tests compare by its code and
 * line fields. Refusals on the two roads share code 71009 and differ in the line field, 74 for the
 * CPU and 94 for the GPU.
 */
#include "call_contexts.h"
#include "error_capture.h"
#include "host/host_frames.h"
#include "host/records/host_param_table.h"
#include "host_standin.h"
#include "runtime/trace/trace_scope.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;

class HostFramesTest : public ::testing::Test {
protected:
    void SetUp() override { clearPendingError(); }
    void TearDown() override { clearPendingError(); }

    // Clears the error after checking it, so that a loop sees each refusal fresh; otherwise the
    // record of one case could satisfy the check of the next.
    void expectRefused(std::uint32_t line) {
        const ErrorRecord& error = currentErrorContext().top();
        EXPECT_EQ(error.code, 71009u);
        EXPECT_EQ(error.module, module::kHostServices);
        EXPECT_EQ(error.line, line);
        clearPendingError();
    }

    Host host;
    ByteRecord request{abi::render_request::kSize};
};

TEST_F(HostFramesTest, PixelFormatCodesMapBothWaysAndBack) {
    struct Case {
        std::uint32_t code;
        std::optional<std::int32_t> cpu, gpu;
    };
    const Case cases[] = {{abi::pixel::kBGra, 0, std::nullopt},
                          {abi::pixel::kBgra, 2, 2},
                          {abi::pixel::kCDA, std::nullopt, 0},
                          {abi::pixel::kCDa, std::nullopt, 1},
                          {abi::pixel::kBadf, std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        // -7 is no type number in the table. A failed mapping must leave the output alone, so -7
        // is also the expected value when there is no type.
        std::int32_t type = -7;
        EXPECT_EQ(pixelTypeCpu(c.code, type), c.cpu.has_value()) << pixelFormatText(c.code);
        EXPECT_EQ(type, c.cpu.value_or(-7));
        type = -7;
        EXPECT_EQ(pixelTypeGpu(c.code, type), c.gpu.has_value()) << pixelFormatText(c.code);
        EXPECT_EQ(type, c.gpu.value_or(-7));
    }
    // The way back follows the GPU numbers: type 0 gives kCDA, although on the CPU road type 0 is
    // kBGra. 3, which has no format, gives kBadf.
    EXPECT_EQ(pixelFormatCode(0), abi::pixel::kCDA);
    EXPECT_EQ(pixelFormatCode(1), abi::pixel::kCDa);
    EXPECT_EQ(pixelFormatCode(2), abi::pixel::kBgra);
    EXPECT_EQ(pixelFormatCode(3), abi::pixel::kBadf);
    EXPECT_EQ(pixelFormatText(abi::pixel::kBgra), "pr_bgra");
    // As a signed 32-bit number 0xFFFFFF01 is -255, which the text must end with when the bytes
    // cannot be shown as characters.
    const std::string unprintable = pixelFormatText(0xFFFFFF01u);
    EXPECT_EQ(unprintable.substr(unprintable.size() - 4), "-255");
    EXPECT_EQ(unprintable.find("pr_"), std::string::npos);
    EXPECT_EQ(fieldModeCode(1), 1);
    EXPECT_EQ(fieldModeCode(2), 2);
    EXPECT_EQ(fieldModeCode(3), 0);
}

TEST_F(HostFramesTest, AFormatOfTheOtherRoadIsRefusedAtItsOwnLine) {
    HostImage image(4, 2, abi::pixel::kCDa);
    host.registerImage(&image);
    auto command = test::commandContext(host, abi::command::kRender);
    TraceScope scope("test");
    HostPixels pixels;
    EXPECT_FALSE(readCpuImage(*command, image.record().data(), pixels, scope));
    expectRefused(74);

    HostFrame& frame = host.addFrame(4, 2, abi::pixel::kBGra);
    auto callback = test::callbackRenderContext(host, request);
    EXPECT_FALSE(readGpuFrame(*callback, &frame, pixels, scope));
    expectRefused(94);
}

TEST_F(HostFramesTest, ABottomUpBaseIsFormedIn64Bits) {
    HostPixels pixels;
    // The address is only computed with, not read, so an invented one will do. 39999 * 65536 is
    // 2621374464, above the signed 32-bit maximum of 2147483647, so a product formed in 32-bit int
    // would overflow before it is taken from the pointer.
    pixels.data = reinterpret_cast<void*>(std::uintptr_t(1) << 40);
    pixels.rowBytes = -65536;
    pixels.height = 40000; // 39999 rows below the first: past 32 bits
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels.base()),
              (std::uintptr_t(1) << 40) - std::uintptr_t(39999) * 65536u);
    EXPECT_EQ(pixels.absoluteRowBytes(), 65536u);
}

// Host image records are outside input: each of these describes no readable buffer, and none of
// them may be bound or read past.
TEST_F(HostFramesTest, HostileImageRecordsAreRefusedLikeAnUnknownFormat) {
    HostImage image(8, 4, abi::pixel::kBgra); // bottom-up, row bytes -32
    host.registerImage(&image);
    struct Case {
        const char* what;
        std::function<void(ByteRecord&)> change;
    };
    // The starting image has 8 pixels of 4 bytes, so a row needs 32 bytes and -31 is one short.
    // With data at 64 and rows of -32, the fourth row would start at 64 - 96 = -32, below zero.
    const Case cases[] = {
        {"negative width", [](ByteRecord& r) { r.set<std::int32_t>(abi::image::kWidth, -1); }},
        {"negative height", [](ByteRecord& r) { r.set<std::int32_t>(abi::image::kHeight, -4); }},
        {"rows shorter than their pixels",
         [](ByteRecord& r) { r.set<std::int32_t>(abi::image::kRowBytes, -31); }},
        {"top-down rows shorter than their pixels",
         [](ByteRecord& r) { r.set<std::int32_t>(abi::image::kRowBytes, 4); }},
        {"no data", [](ByteRecord& r) { r.set<void*>(abi::image::kData, nullptr); }},
        {"rows below address zero",
         [](ByteRecord& r) { r.set<void*>(abi::image::kData, reinterpret_cast<void*>(64)); }},
        {"a span past 63 bits",
         [](ByteRecord& r) {
             // With 64-bit pointers this is nine below 2^64, so four rows of 32 bytes would wrap
             // round. The pitch is made positive so that the rows go up from there.
             r.set<void*>(abi::image::kData, reinterpret_cast<void*>(~std::uintptr_t(0) - 8));
             r.set<std::int32_t>(abi::image::kRowBytes, 32);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteRecord record = image.record();
        c.change(record);
        auto context = test::commandContext(host, abi::command::kRender);
        TraceScope scope("test");
        HostPixels pixels;
        // The format service knows the image by its record's address.
        host.program<abi::slot::ImageFormat>([](const void*, std::uint32_t* code) {
            *code = abi::pixel::kBgra;
            return 0;
        });
        // The format query answers with a format the CPU road accepts, so the refusal has to come
        // from the size, pitch or address.
        EXPECT_FALSE(readCpuImage(*context, record.data(), pixels, scope));
        expectRefused(74);
    }
}

TEST_F(HostFramesTest, HostileFramesAreRefusedOnTheCallbackRoad) {
    struct Case {
        const char* what;
        std::function<void(HostFrame&)> change;
        std::int32_t width, height;
    };
    // width and height are what checkGpuFrameSize is asked for. 17 pixels of 4 bytes need 68
    // bytes, more than the 64 of a 16-pixel row.
    const Case cases[] = {
        {"negative pitch", [](HostFrame& f) { f.rowBytes = -64; }, 16, 4},
        {"no data", [](HostFrame& f) { f.data = nullptr; }, 16, 4},
        {"pitch below the width", [](HostFrame&) {}, 17, 4},
        {"negative width", [](HostFrame&) {}, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFrame& frame = host.addFrame(16, 4, abi::pixel::kBgra);
        c.change(frame);
        auto context = test::callbackRenderContext(host, request);
        TraceScope scope("test");
        HostPixels pixels;
        // The && keeps the size check away from pixels that were not read. Either step may refuse;
        // both are expected to leave the same record.
        const bool read = readGpuFrame(*context, &frame, pixels, scope) &&
                          checkGpuFrameSize(pixels, c.width, c.height, scope);
        EXPECT_FALSE(read);
        expectRefused(94);
    }
}

TEST_F(HostFramesTest, OutputCreationFailuresLeaveNoFrameBehind) {
    OutputFrameRequest wanted;
    wanted.type = 1;
    wanted.width = 32;
    wanted.height = 8;
    wanted.fieldMode = 1;
    struct Case {
        const char* what;
        Host::Creation creation;
        bool unusable; // the host makes a frame whose data is missing
        std::uint32_t code, line;
        int disposals;
    };
    // A refused call and an empty slot leave nothing to dispose of. The frame without data does
    // exist and has to be given back, hence its single disposal.
    const Case cases[] = {
        {"made", Host::Creation::kFrame, false, 0, 0, 0},
        {"refused", Host::Creation::kFail, false, std::uint32_t(-1), 539, 0},
        {"slot left empty", Host::Creation::kEmptySlot, false, 71008, 544, 0},
        {"unusable frame", Host::Creation::kFrame, true, 71008, 544, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.creation = c.creation;
        // Nothing in the loop undoes this programming, so the case that needs it stands last.
        if (c.unusable)
            host.program<abi::slot::GpuFrameData>([](void*, void** data) {
                *data = nullptr;
                return 0;
            });
        const int disposals = host.frameDisposals();
        const std::size_t creations = host.frameCreations().size();
        ByteRecord args{abi::render_request::kSize};
        auto context = test::callbackRenderContext(host, args);
        void* slot = nullptr;
        context->setRenderArgs(args.data(), nullptr, 0, &slot);
        TraceScope scope("test");
        void* data = nullptr;
        std::int32_t rowBytes = 0;
        EXPECT_EQ(createOutputFrame(*context, wanted, data, rowBytes, scope), c.code == 0);
        EXPECT_EQ(currentErrorContext().top().code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(currentErrorContext().top().line, c.line);
        }
        EXPECT_EQ(host.frameDisposals() - disposals, c.disposals);
        EXPECT_EQ(slot != nullptr, c.code == 0);
        ASSERT_EQ(host.frameCreations().size(), creations + 1);
        const FrameCreation& made = host.frameCreations().back();
        EXPECT_EQ(made.code, abi::pixel::kCDa);
        EXPECT_EQ(made.width, 32);
        EXPECT_EQ(made.fieldMode, 1);
        if (c.code == 0) {
            EXPECT_EQ(rowBytes, 32 * 8);
        }
        clearPendingError();
    }
}

} // namespace
} // namespace me
