// The host's GPU frames over host memory: the frames a render callback is handed, the output
// frames it asks for, and the services that describe and dispose of them.

#include "host_standin.h"

#include <algorithm>

namespace me::standin {

using namespace me::abi;

namespace {

// Any code other than kBgra and kCDa counts as 16 bytes, so an unknown format gets the largest
// pixel size here and not a failure.
std::int32_t frameBytesPerPixel(std::uint32_t code) {
    return code == pixel::kBgra ? 4 : code == pixel::kCDa ? 8 : 16;
}

} // namespace

// Negative sizes count as 0 for the storage, which leaves `pixels` empty and `data` null, while
// `right` and `bottom` keep the values as given. Rows have no padding: a width of 10 at 4 bytes
// per pixel gives a rowBytes of 40.
HostFrame::HostFrame(std::int32_t width, std::int32_t height, std::uint32_t format)
    : pixels(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) *
             std::size_t(frameBytesPerPixel(format))),
      data(pixels.empty() ? nullptr : pixels.data()), right(width), bottom(height),
      rowBytes(std::max(width, 0) * frameBytesPerPixel(format)), pixelFormat(format) {}

// Each frame has its own heap block, so the reference, whose address is also the handle, stays
// valid as more frames are added.
HostFrame& Host::addFrame(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat) {
    return *frames_.emplace_back(std::make_unique<HostFrame>(width, height, pixelFormat));
}

void Host::installFrameDefaults() {
    // A handle the host never handed out answers a failure, as a host's would.
    const auto find = [this](void* handle) -> HostFrame* {
        // Only addresses are compared and the handle is never dereferenced, so a null or stray
        // pointer just finds nothing.
        for (const auto& frame : frames_)
            if (frame.get() == handle)
                return frame.get();
        return nullptr;
    };
    program<slot::GpuFrameData>([find](void* handle, void** data) -> i32 {
        HostFrame* frame = find(handle);
        if (!frame || !data)
            return -1;
        *data = frame->data;
        return 0;
    });
    program<slot::FrameRowBytes>([find](void* handle, i32* rowBytes) -> i32 {
        HostFrame* frame = find(handle);
        if (!frame || !rowBytes)
            return -1;
        *rowBytes = frame->rowBytes;
        return 0;
    });
    program<slot::FrameFormat>([find](void* handle, u32* code) -> i32 {
        HostFrame* frame = find(handle);
        if (!frame || !code)
            return -1;
        *code = frame->pixelFormat;
        return 0;
    });
    program<slot::FrameRatio>([find](void* handle, i32* num, i32* den) -> i32 {
        HostFrame* frame = find(handle);
        if (!frame || !num || !den)
            return -1;
        *num = frame->num;
        *den = frame->den;
        return 0;
    });
    program<slot::FrameBounds>([find](void* handle, i32* ltrb) -> i32 {
        HostFrame* frame = find(handle);
        if (!frame || !ltrb)
            return -1;
        ltrb[0] = frame->left;
        ltrb[1] = frame->top;
        ltrb[2] = frame->right;
        ltrb[3] = frame->bottom;
        return 0;
    });
    program<slot::FrameOrigin>([find](void* handle, i32* x, i32* y) -> i32 {
        HostFrame* frame = find(handle);
        if (!frame || !x || !y)
            return -1;
        *x = frame->originX;
        *y = frame->originY;
        return 0;
    });
    program<slot::FrameFieldCode>([find](void* handle, i32* code) -> i32 {
        HostFrame* frame = find(handle);
        if (!frame || !code)
            return -1;
        // With no field code set the call still succeeds but leaves `*code` as the caller had it.
        if (frame->fieldCode)
            *code = *frame->fieldCode;
        return 0;
    });
    program<slot::GpuCreateFrame>([this](u32 device, u32 code, i32 width, i32 height, i32 num,
                                         i32 den, i32 fieldMode, void** slot) -> i32 {
        // Logged before any check, so requests that fail below are recorded as well.
        creations_.push_back({device, code, width, height, num, den, fieldMode});
        if (!slot)
            return -1;
        *slot = nullptr;
        if (creation == Creation::kFail)
            return -1;
        // Success with a null slot: the caller has to test the slot as well as the result.
        if (creation == Creation::kEmptySlot)
            return 0;
        HostFrame& frame =
            deviceFrames ? addDeviceFrame(width, height, code) : addFrame(width, height, code);
        // Data is null for an empty size or when no device buffer could be made. The slot is still
        // null at this point, though the frame stays in the host's list.
        if (!frame.data)
            return -1;
        frame.num = num;
        frame.den = den;
        *slot = &frame;
        return 0;
    });
    // Disposal is only counted. The frame stays in the list and its handle still resolves, so its
    // pixels can be read afterwards.
    program<slot::FrameDispose>([this](void*) -> i32 {
        ++disposals_;
        return 0;
    });
}

} // namespace me::standin
