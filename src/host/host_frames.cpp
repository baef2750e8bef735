/*
 * Turns what the host says of its pixel buffers into HostPixels values and checks them before use.
 * For a CPU image, layerImageOf finds it and readCpuImage fills and checks it in one call. A GPU
 * frame takes two steps, readGpuFrame and then checkGpuFrameSize, because the frame calls used
 * here give no width or height. createOutputFrame has the host make a frame in the callback's
 * slot, applies the same buffer check and hands a failed frame to disposeOutputFrame. Reading and
 * creating do nothing when an error is already pending.
 */
#include "host/host_frames.h"

#include "host/call_context.h"
#include "host/records/host_param_table.h"
#include "messages/host_frames.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/code_text_table.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/stored_message.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/values/image_desc.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace me {
namespace {

constexpr SourceLine kImageFormatLine{211};
// Each frame query has its own line, so a report tells which host call failed.
constexpr SourceLine kFrameDataLine{356};
constexpr SourceLine kFrameRowBytesLine{357};
constexpr SourceLine kFrameFormatLine{358};
constexpr SourceLine kFrameRatioLine{359};
constexpr SourceLine kFrameFieldLine{360};
constexpr SourceLine kCreateFrameLine{539};
constexpr SourceLine kNoOutputFrameLine{544};
constexpr SourceLine kOutputDataLine{552};
constexpr SourceLine kOutputRowBytesLine{553};
// What the field-code call leaves when the host writes nothing.
constexpr std::int32_t kFieldCodePreset = 3;

// Whether the host's numbers describe a buffer that can be read: sizes not negative, rows at
// least as long as their pixels, pixels where the host says, and every byte inside the address
// space (row arithmetic of a bottom-up buffer runs below its first row).
bool describesBuffer(const HostPixels& p) {
    // Tested before the casts below, which would turn a negative size into a huge unsigned one.
    if (p.width < 0 || p.height < 0)
        return false;
    // Widened first, so the product cannot overflow. A row of 1920 four-byte pixels needs 7680
    // bytes; a row length of 7679 is refused.
    const std::uint64_t content = std::uint64_t(p.width) * bytesPerPixelOf(p.type);
    const std::uint64_t rows = p.absoluteRowBytes();
    if (rows < content)
        return false;
    // An empty image has no bytes to read, so null data is accepted here, but its row length has
    // already had to cover its width.
    if (p.width == 0 || p.height == 0)
        return true;
    if (p.data == nullptr)
        return false;
    const std::uint64_t below = std::uint64_t(p.height - 1) * rows; // < 2^62
    const auto first = std::uint64_t(reinterpret_cast<std::uintptr_t>(p.data));
    // Bottom-up rows reach |below| bytes under the first one; a smaller address would wrap past
    // zero.
    if (p.rowBytes < 0 && first < below)
        return false;
    const std::uint64_t start = p.rowBytes < 0 ? first - below : first;
    std::uint64_t end = 0;
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 63;
    // The last row counts only its pixels, not its padding. With 3 rows of -100 bytes, 80 bytes of
    // content and the first row at 1000, start is 800 and end is 1080. An end of exactly 2^63
    // still passes.
    return !__builtin_add_overflow(start, below + content, &end) && end <= kLimit;
}

void reportUnreadable(SourceLine line, TraceScope& scope) {
    currentErrorContext().report(code::kPixelFormat, kNoDetail, module::kHostServices, line, scope);
}

std::string storedText(StoredMessage message) {
    return LocalizedText(message).text();
}

} // namespace

void* HostPixels::base() const {
    // With 3 rows of -100 bytes the lowest row is at data - 200. Top-down buffers already start at
    // their lowest row, and a height of 0 must not step by -1 row.
    if (rowBytes >= 0 || height <= 0)
        return data;
    // 64-bit: the product of a tall image and its row length does not fit in 32 bits.
    return static_cast<unsigned char*>(data) + std::int64_t(height - 1) * std::int64_t(rowBytes);
}

std::uint64_t HostPixels::absoluteRowBytes() const {
    // Negated in 64 bits because the lowest 32-bit value, -2147483648, has no positive 32-bit
    // counterpart.
    return rowBytes < 0 ? std::uint64_t(-std::int64_t(rowBytes)) : std::uint64_t(rowBytes);
}

// Leaves |type| untouched when it refuses a code. Half-float is not accepted here, and float has a
// different code from the one pixelTypeGpu takes.
bool pixelTypeCpu(std::uint32_t code, std::int32_t& type) {
    switch (code) {
    case abi::pixel::kBGra:
        type = pixel::kFloat;
        return true;
    case abi::pixel::kBgra:
        type = pixel::kByte;
        return true;
    default:
        return false;
    }
}

bool pixelTypeGpu(std::uint32_t code, std::int32_t& type) {
    switch (code) {
    case abi::pixel::kBgra:
        type = pixel::kByte;
        return true;
    case abi::pixel::kCDA:
        type = pixel::kFloat;
        return true;
    case abi::pixel::kCDa:
        type = pixel::kHalf;
        return true;
    default:
        return false;
    }
}

// The reverse of pixelTypeGpu, so a frame created with this code can be read back as the same
// type.
std::uint32_t pixelFormatCode(std::int32_t type) {
    switch (type) {
    case pixel::kFloat:
        return abi::pixel::kCDA;
    case pixel::kHalf:
        return abi::pixel::kCDa;
    case pixel::kByte:
        return abi::pixel::kBgra;
    default:
        return abi::pixel::kBadf;
    }
}

std::string pixelFormatText(std::uint32_t code) {
    char characters[4];
    // Copies the bytes in memory order, so on a little-endian machine the low byte comes first:
    // 0x41524742 gives "pr_BGRA". This is the opposite order to hostApplicationCodeText.
    std::memcpy(characters, &code, sizeof characters);
    if (std::all_of(std::begin(characters), std::end(characters),
                    [](char c) { return c >= 0x20 && c <= 0x7E; }))
        return "pr_" + std::string(characters, 4);
    static const std::string kPrefix = storedText(msg::kPixelFormatNumberPrefix);
    // The cast makes the number signed: 0xFFFFFFFF is shown as -1.
    return kPrefix + std::to_string(std::int32_t(code));
}

std::string fieldCodeText(std::int32_t code, bool callback) {
    // Built at the first call and kept, so the labels stay in the language in force then. The
    // strings come before the rows because the rows take their c_str() pointers, which hold only
    // while the strings stay unchanged.
    static const std::array<std::string, 3> kCommand = {storedText(msg::kFieldCodeCommand0),
                                                        storedText(msg::kFieldCodeCommand1),
                                                        storedText(msg::kFieldCodeCommand2)};
    static const std::array<std::string, 6> kCallback = {
        storedText(msg::kFieldCodeCallback0), storedText(msg::kFieldCodeCallback1),
        storedText(msg::kFieldCodeCallback2), storedText(msg::kFieldCodeCallback3),
        storedText(msg::kFieldCodeCallback4), storedText(msg::kFieldCodeCallback5)};
    static const std::array<CodeTextRow, 3> kCommandRows = {
        {{0, kCommand[0].c_str()}, {1, kCommand[1].c_str()}, {2, kCommand[2].c_str()}}};
    static const std::array<CodeTextRow, 6> kCallbackRows = {{{0, kCallback[0].c_str()},
                                                              {1, kCallback[1].c_str()},
                                                              {2, kCallback[2].c_str()},
                                                              {3, kCallback[3].c_str()},
                                                              {4, kCallback[4].c_str()},
                                                              {5, kCallback[5].c_str()}}};
    static const CodeTextTable kCommandTable{kCommandRows};
    static const CodeTextTable kCallbackTable{kCallbackRows};
    return (callback ? kCallbackTable : kCommandTable).text(code);
}

std::int32_t fieldModeCode(std::int32_t hostFieldCode) {
    // The preset of 3, left when the host writes no field code, also maps to 0.
    return hostFieldCode == 1 || hostFieldCode == 2 ? hostFieldCode : 0;
}

const void* layerImageOf(const ParamRecordView& record) {
    if (!record.valid())
        return nullptr;
    const unsigned char* image = record.data() + abi::param::kImage;
    // Only zero counts as absent: a negative row length is a bottom-up image and passes. The
    // result points into the record, so it is usable only as long as the record's memory is.
    const bool present = abi::load<void*>(image, abi::image::kData) != nullptr &&
                         abi::load<std::int32_t>(image, abi::image::kHeight) != 0 &&
                         abi::load<std::int32_t>(image, abi::image::kWidth) != 0 &&
                         abi::load<std::int32_t>(image, abi::image::kRowBytes) != 0;
    return present ? image : nullptr;
}

bool readCpuImage(CallContext& context, const void* image, HostPixels& out, TraceScope& scope) {
    abi::HostTable formats = context.services().get(abi::service::kPixelFormats);
    auto format = serviceFunction<abi::slot::ImageFormat>(formats);
    // A pending error stops the read before the host is called, so the first error is the one that
    // stands.
    if (!format || !currentErrorContext().isClear())
        return false;
    std::uint32_t code = 0;
    if (!checkHostResult(format(image, &code), kImageFormatLine, scope))
        return false;
    // Code and row bytes are stored before the type is checked, so the caller still has them when
    // the format is refused.
    out.code = code;
    out.rowBytes = abi::load<std::int32_t>(image, abi::image::kRowBytes);
    if (!pixelTypeCpu(code, out.type)) {
        reportUnreadable(kCpuPixelFormatLine, scope);
        return false;
    }
    out.data = abi::load<void*>(image, abi::image::kData);
    out.width = abi::load<std::int32_t>(image, abi::image::kWidth);
    out.height = abi::load<std::int32_t>(image, abi::image::kHeight);
    // Needs the type, sizes and data set above, since the bytes per pixel come from the type.
    if (!describesBuffer(out)) {
        reportUnreadable(kCpuPixelFormatLine, scope);
        return false;
    }
    return true;
}

bool readGpuFrame(CallContext& context, void* frame, HostPixels& out, TraceScope& scope) {
    ServiceRegistry& services = context.services();
    auto data = serviceFunction<abi::slot::GpuFrameData>(services.get(abi::service::kGpu));
    abi::HostTable frames = services.get(abi::service::kFrames);
    auto rowBytes = serviceFunction<abi::slot::FrameRowBytes>(frames);
    auto format = serviceFunction<abi::slot::FrameFormat>(frames);
    auto ratio = serviceFunction<abi::slot::FrameRatio>(frames);
    auto field =
        serviceFunction<abi::slot::FrameFieldCode>(services.get(abi::service::kFrameOrigin));
    ErrorContext& errors = currentErrorContext();
    if (!data || !rowBytes || !format || !ratio || !field || !errors.isClear())
        return false;
    out.fieldCode = kFieldCodePreset;
    // The chain stops at the first failed call, so later queries are skipped and |out| may be
    // partly filled. A caller must not use it after false.
    if (!checkHostResult(data(frame, &out.data), kFrameDataLine, scope) ||
        !checkHostResult(rowBytes(frame, &out.rowBytes), kFrameRowBytesLine, scope) ||
        !checkHostResult(format(frame, &out.code), kFrameFormatLine, scope) ||
        !checkHostResult(ratio(frame, &out.num, &out.den), kFrameRatioLine, scope) ||
        !checkHostResult(field(frame, &out.fieldCode), kFrameFieldLine, scope))
        return false;
    // Device frames run bottom-up by convention: a negative pitch is not a row order.
    if (!pixelTypeGpu(out.code, out.type) || out.data == nullptr || out.rowBytes < 0) {
        reportUnreadable(kGpuPixelFormatLine, scope);
        return false;
    }
    // Width and height are still unset. A row length of 0 gets this far, and checkGpuFrameSize
    // then refuses it for any frame that has pixels.
    return true;
}

bool checkGpuFrameSize(HostPixels& pixels, std::int32_t width, std::int32_t height,
                       TraceScope& scope) {
    // The size is stored before the check and stays in |pixels| even when it is refused.
    pixels.width = width;
    pixels.height = height;
    if (describesBuffer(pixels))
        return true;
    reportUnreadable(kGpuPixelFormatLine, scope);
    return false;
}

bool createOutputFrame(CallContext& context, const OutputFrameRequest& request, void*& data,
                       std::int32_t& rowBytes, TraceScope& scope) {
    ServiceRegistry& services = context.services();
    abi::HostTable gpu = services.get(abi::service::kGpu);
    abi::HostTable frames = services.get(abi::service::kFrames);
    auto create = serviceFunction<abi::slot::GpuCreateFrame>(gpu);
    auto readData = serviceFunction<abi::slot::GpuFrameData>(gpu);
    auto readRowBytes = serviceFunction<abi::slot::FrameRowBytes>(frames);
    void** slot = context.outputFrame();
    void* ref = context.effectRef();
    ErrorContext& errors = currentErrorContext();
    // Everything needed is found before the slot is touched, so a return here leaves the slot and
    // both outputs as they were.
    if (!create || !readData || !readRowBytes || !slot || !ref || !errors.isClear())
        return false;
    // The slot is emptied before the create call, so a null in it afterwards means that the host
    // made no frame.
    TraceScope inner("AFCP");
    *slot = nullptr;
    const auto device = abi::load<std::uint32_t>(ref, abi::effect_ref::kDeviceIndex);
    if (!checkHostResult(create(device, pixelFormatCode(request.type), request.width,
                                request.height, request.num, request.den, request.fieldMode, slot),
                         kCreateFrameLine, inner))
        return false;
    // The host can return success and still leave the slot empty, so the result alone is not
    // enough.
    if (*slot == nullptr) {
        errors.report(code::kNoFrame, kNoDetail, module::kHostServices, kNoOutputFrameLine, inner);
        return false;
    }
    // The results are gathered in a local, so |data| and |rowBytes| change only when the frame is
    // accepted.
    HostPixels made;
    made.type = request.type;
    made.width = request.width;
    made.height = request.height;
    if (checkHostResult(readData(*slot, &made.data), kOutputDataLine, scope) &&
        checkHostResult(readRowBytes(*slot, &made.rowBytes), kOutputRowBytesLine, scope)) {
        // A frame that cannot hold what was asked for is no output frame.
        if (made.rowBytes < 0 || !describesBuffer(made))
            errors.report(code::kNoFrame, kNoDetail, module::kHostServices, kNoOutputFrameLine,
                          inner);
    }
    // A failed read and an unfit frame both end here, so the frame is disposed in one place. This
    // relies on checkHostResult leaving an error in the context when it returns false.
    if (!errors.isClear()) {
        disposeOutputFrame(context);
        return false;
    }
    data = made.data;
    rowBytes = made.rowBytes;
    return true;
}

void disposeOutputFrame(CallContext& context) {
    void** slot = context.outputFrame();
    // The slot is cleared at the end, so a second call stops here and a frame is not disposed
    // twice.
    if (!slot || !*slot)
        return;
    // Disposal is a release: it runs whatever the error context holds, and its result changes
    // nothing.
    auto dispose =
        abi::slotFunction<abi::slot::FrameDispose>(context.services().get(abi::service::kFrames));
    if (dispose)
        dispose(*slot);
    *slot = nullptr;
}

} // namespace me
