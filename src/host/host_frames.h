#pragma once

// The host's pixel buffers of a render: CPU images of command-entry calls and GPU frame handles
// of callbacks, their pixel-format codes, and the output frame a callback asks the host to make.
// Everything a host record or frame says is outside input: a size, row length or address that
// does not describe a readable buffer is refused like a pixel format the plug-in cannot read.

#include "runtime/errors/error_ids.h"

#include <cstdint>
#include <string>

namespace me {

class CallContext;
class ParamRecordView;
class TraceScope;

// Pixel types: 0 four f32, 1 four halves, 2 four u8.
bool pixelTypeCpu(std::uint32_t code, std::int32_t& type);
bool pixelTypeGpu(std::uint32_t code, std::int32_t& type);
// The code the host is asked to make a frame in; "badf" for a type that has none.
std::uint32_t pixelFormatCode(std::int32_t type);
// "pr_" and the four characters when all are printable, else a prefix and the signed number.
std::string pixelFormatText(std::uint32_t code);
// The host's field code as the trace labels it.
std::string fieldCodeText(std::int32_t code, bool callback);
// 1 and 2 are the two field orders; anything else renders whole frames.
std::int32_t fieldModeCode(std::int32_t hostFieldCode);

// One host buffer as the plug-in may bind it.
struct HostPixels {
    std::uint32_t code = 0; // 0 when it was not read
    std::int32_t type = 0;
    std::int32_t rowBytes = 0; // as the host gives them; negative rows run bottom-up
    std::int32_t width = 0;
    std::int32_t height = 0;
    void* data = nullptr; // the first row as the host stores it
    std::int32_t num = 1, den = 1;
    std::int32_t fieldCode = 0;

    // The row lowest in memory, where a buffer of |rowBytes| per row begins.
    void* base() const;
    std::uint64_t absoluteRowBytes() const;
};

inline constexpr SourceLine kCpuPixelFormatLine{74};
inline constexpr SourceLine kGpuPixelFormatLine{94};

// The embedded image of a layer parameter's record; null when any of data, height, width and
// row bytes is zero (the host has no image there).
const void* layerImageOf(const ParamRecordView& record);

// A command-entry image: its code through the pixel-format service, then its record. False with
// an error reported (71009 at line 74 for a code or a record that cannot be read).
bool readCpuImage(CallContext& context, const void* image, HostPixels& out, TraceScope& scope);
// A callback frame: data, row bytes, code, ratio and field code; the size comes from the layer
// geometry afterwards (checkGpuFrameSize).
bool readGpuFrame(CallContext& context, void* frame, HostPixels& out, TraceScope& scope);
// The frame's size against its row bytes; 71009 at line 94 when they cannot hold it.
bool checkGpuFrameSize(HostPixels& pixels, std::int32_t width, std::int32_t height,
                       TraceScope& scope);

// What a callback asks of the host for its output frame.
struct OutputFrameRequest {
    std::int32_t type = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t num = 1, den = 1;
    std::int32_t fieldMode = 0;
};
// Creates the frame into the callback's frame slot and reads its data and row bytes. A frame the
// host made but that cannot hold the request is disposed and the slot cleared (71008, line 544).
bool createOutputFrame(CallContext& context, const OutputFrameRequest& request, void*& data,
                       std::int32_t& rowBytes, TraceScope& scope);
// Disposes of the frame in the callback's slot, if any, and clears the slot.
void disposeOutputFrame(CallContext& context);

} // namespace me
