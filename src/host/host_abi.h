#pragma once

// The binary interface between the plug-in and its host: record offsets, service ids, versions
// and function slots, result codes and four-character codes. The plug-in (src/host/) and the
// host stand-in (standins/host/) both include this header and nothing else of each other.
//
// Host records are byte blobs. Several fields are misaligned (the pointer at +20 of the effect
// reference, the pointer at +28 of the environment record), so every field is read and written
// through load/store, never through a struct overlay.
//
// Values marked "stand-in's choice" are not fixed by the host; the stand-in defines them and the
// plug-in does not rely on them beyond what the comment says.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace me::abi {

// ---------------------------------------------------------------------------------------------
// Field access

template <typename T>
T load(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

template <typename T>
void store(void* base, std::size_t offset, T value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

inline void orFlags(void* base, std::size_t offset, std::uint32_t bits) {
    store<std::uint32_t>(base, offset, load<std::uint32_t>(base, offset) | bits);
}

// A function pointer as host tables hold it; cast to the slot's own type before calling.
using HostFn = void (*)();
using HostTable = const HostFn*;

// ---------------------------------------------------------------------------------------------
// Four-character codes

// Host application codes: first character in the most significant byte ("PPro" = 0x5050726f).
constexpr std::uint32_t bigEndianCode(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

// Pixel formats and effect ids: the characters in memory order (first character lowest).
constexpr std::uint32_t memoryOrderCode(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

namespace app {
inline constexpr std::uint32_t kPPro = bigEndianCode("PPro");
inline constexpr std::uint32_t kAme = bigEndianCode("AME ");
inline constexpr std::uint32_t kPrEl = bigEndianCode("PrEl");
inline constexpr std::uint32_t kFxtc = bigEndianCode("FXTC");
inline constexpr std::uint32_t kCowo = bigEndianCode("COWO");
inline constexpr std::uint32_t kPrld = bigEndianCode("PRLD");
inline constexpr std::uint32_t kSpgd = bigEndianCode("SPGD");
inline constexpr std::uint32_t kAdAu = bigEndianCode("AdAu");
inline constexpr std::uint32_t kAnml = bigEndianCode("Anml");
// The host code at +204 of the input record that changes two parameter record types.
inline constexpr std::uint32_t kPrMr = 0x50724d72;
} // namespace app

namespace pixel {
inline constexpr std::uint32_t kBGra = memoryOrderCode("BGra"); // 0x61724742
inline constexpr std::uint32_t kBgra = memoryOrderCode("bgra"); // 0x61726762
inline constexpr std::uint32_t kCDA = memoryOrderCode("@CDA");  // 0x41444340
inline constexpr std::uint32_t kCDa = memoryOrderCode("@CDa");  // 0x61444340
inline constexpr std::uint32_t kBadf = memoryOrderCode("badf"); // 0x66646162
} // namespace pixel

// ---------------------------------------------------------------------------------------------
// Commands and results

namespace command {
inline constexpr std::uint32_t kGlobalSetup = 1;
inline constexpr std::uint32_t kGlobalTeardown = 3;
inline constexpr std::uint32_t kParamSetup = 4;
inline constexpr std::uint32_t kSequenceResetup = 9; // lets the UI change (uiMayChange)
inline constexpr std::uint32_t kRender = 11;
inline constexpr std::uint32_t kParamChanged = 13;
inline constexpr std::uint32_t kUpdateParamUi = 14;
inline constexpr std::uint32_t kCustomUiEvent = 15;
inline constexpr std::uint32_t kChangedParamExtra = 18; // carries a changed-parameter extra too
} // namespace command

namespace result {
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kCommandFailed = 515;
inline constexpr std::int32_t kReservedParam = 516;
inline constexpr std::uint32_t kCallbackFailed = 0x80000000;
inline constexpr std::uint32_t kNoMoreInputs = 0x80000004;
inline constexpr std::uint32_t kRenderFailed = 0x80090005;
// Host answers that mean "nothing there" and are not failures of the call.
inline constexpr std::int32_t kHostNotFound = std::int32_t(0x80000001u);
inline constexpr std::int32_t kHostNoValue = std::int32_t(0x80000005u);
} // namespace result

// ---------------------------------------------------------------------------------------------
// Records of the command entry

// Second argument of the command entry.
namespace input {
inline constexpr std::size_t kFunctions = 0;         // pointer to the parameter function table
inline constexpr std::size_t kRegisterCustomUi = 40; // function pointer
inline constexpr std::size_t kEffectRef = 184;       // pointer-sized effect reference
inline constexpr std::size_t kAppCode = 204;         // u32 host application code
inline constexpr std::size_t kTime = 224;            // i32
inline constexpr std::size_t kTimeStep = 228;        // i32
inline constexpr std::size_t kDuration = 232;        // i32
inline constexpr std::size_t kLocalTimeStep = 236;   // i32
inline constexpr std::size_t kTimeScale = 240;       // u32
inline constexpr std::size_t kLayerWidth = 252;      // i32
inline constexpr std::size_t kLayerHeight = 256;     // i32
inline constexpr std::size_t kDownsampleNumX = 284;  // i32
inline constexpr std::size_t kDownsampleDenX = 288;  // u32
inline constexpr std::size_t kDownsampleNumY = 292;  // i32
inline constexpr std::size_t kDownsampleDenY = 296;  // u32
inline constexpr std::size_t kFieldCode = 300;       // i32; stand-in's choice
inline constexpr std::size_t kPixelRatioNum = 304;   // i32; stand-in's choice
inline constexpr std::size_t kPixelRatioDen = 308;   // i32; stand-in's choice
inline constexpr std::size_t kBasicTable = 384;      // pointer to the HostBasicTable
inline constexpr std::size_t kOriginX = 392;         // i32
inline constexpr std::size_t kOriginY = 396;         // i32
inline constexpr std::size_t kSize = 400;

// Record of the custom-UI registration (function at +40).
inline constexpr std::size_t kCustomUiRecordSize = 44;
inline constexpr std::size_t kCustomUiKind = 4; // u32, 4
} // namespace input

// Third argument of the command entry.
namespace output {
inline constexpr std::size_t kPackedVersion = 0; // u32
inline constexpr std::size_t kParamCount = 48;   // u32, written at parameter set-up: the
                                                 // parameters plus the host's own input
inline constexpr std::size_t kFlags = 96;        // u32
inline constexpr std::size_t kReturnMessage = 100;
inline constexpr std::size_t kReturnMessageSize = 256;
inline constexpr std::size_t kFlags2 = 400; // u32
inline constexpr std::size_t kSize = 404;

inline constexpr std::uint32_t kFlagErrorMessage = 0x100; // the return message is an error
inline constexpr std::uint32_t kFlagParamsChanged = 0x20000;
inline constexpr std::uint32_t kRegistrationFlags = 0x4008000;
inline constexpr std::uint32_t kRegistrationFlagNoMode4 = 0x4; // set when mode bit 2 is clear
inline constexpr std::uint32_t kRegistrationFlags2 = 0x40008;
} // namespace output

// Sixth argument of command 15.
namespace event {
inline constexpr std::size_t kData = 0;        // pointer to a pointer to the event data
inline constexpr std::size_t kDataKind = 4;    // u32 inside the event data; 2 = a UI event
inline constexpr std::size_t kCode = 8;        // u32
inline constexpr std::size_t kParamIndex = 80; // u32
inline constexpr std::size_t kDrawKind = 84;   // u32; 2 = draw
inline constexpr std::size_t kDrawLeft = 88;   // i32, then top, right, bottom
inline constexpr std::size_t kHandled = 204;   // u32 written by the plug-in
inline constexpr std::size_t kSize = 208;
inline constexpr std::size_t kDataSize = 8; // stand-in's choice
} // namespace event

// The host's parameter record (176 bytes) and the fields every type shares.
namespace param {
inline constexpr std::size_t kIndex = 0;   // i32; bit 0 marks a changed value on write-back
inline constexpr std::size_t kUiFlags = 4; // u32
inline constexpr std::size_t kUiWidth = 8; // i16
inline constexpr std::size_t kUiHeight = 10;
inline constexpr std::size_t kType = 12; // i32, -1 in the template
inline constexpr std::size_t kName = 16; // char[32]
inline constexpr std::size_t kNameSize = 32;
inline constexpr std::size_t kFlags = 48; // u32
inline constexpr std::size_t kValue = 56; // type-specific part, 120 bytes
inline constexpr std::size_t kSize = 176;

inline constexpr std::uint32_t kUiHidden = 0x200;
inline constexpr std::uint32_t kUiDisabled = 0x20;
inline constexpr std::uint32_t kUiChoiceOption = 0x100;
inline constexpr std::uint32_t kUiCustom = 0x2;
inline constexpr std::uint32_t kFlagSupervised = 0x2;
inline constexpr std::uint32_t kFlagCollapsed = 0x20;
inline constexpr std::uint32_t kFlagNoAnimation = 0x40;
inline constexpr std::uint32_t kFlagNotDefault = 0x80;
inline constexpr std::uint32_t kChangedBit = 0x1;

// Host type codes.
inline constexpr std::int32_t kTypeLayer = 0;
inline constexpr std::int32_t kTypeInteger = 1;
inline constexpr std::int32_t kTypeCheckbox = 4;
inline constexpr std::int32_t kTypeColour = 5;
inline constexpr std::int32_t kTypePoint = 6;
inline constexpr std::int32_t kTypeChoice = 7;
inline constexpr std::int32_t kTypeFloat = 10;
inline constexpr std::int32_t kTypeDataBlock = 11;
inline constexpr std::int32_t kTypeGroupStart = 13;
inline constexpr std::int32_t kTypeGroupEnd = 14;
inline constexpr std::int32_t kTypeButton = 15;
inline constexpr std::int32_t kTypeNone = -1;

// Type-specific fields.
inline constexpr std::size_t kLayerOption = 172;    // i32 (type 0)
inline constexpr std::size_t kChoiceCount = 60;     // i16 (type 7)
inline constexpr std::size_t kChoiceDefault = 62;   // i16, 1-based (type 7)
inline constexpr std::size_t kTextPointer = 64;     // pointer (types 7 and 15)
inline constexpr std::size_t kCheckboxDefault = 60; // byte (type 4)
inline constexpr std::size_t kPointY = 60;          // i32, 16.16 (type 6)
inline constexpr std::size_t kPointRestrict = 67;   // byte
inline constexpr std::size_t kPointDefaultX = 68;   // i32, 16.16
inline constexpr std::size_t kPointDefaultY = 72;   // i32, 16.16
// Set-up records place points in whole percent of the layer; the host keeps them in its units.
inline constexpr double kPointSetupScale = 100.0;
inline constexpr std::size_t kFloatMin = 104; // f32, again at 112 (type 10)
inline constexpr std::size_t kFloatMax = 108; // f32, again at 116
inline constexpr std::size_t kFloatMin2 = 112;
inline constexpr std::size_t kFloatMax2 = 116;
inline constexpr std::size_t kFloatDefault = 120;   // f32
inline constexpr std::size_t kFloatPrecision = 124; // i16
inline constexpr std::size_t kFloatDisplay = 126;   // i16
inline constexpr std::size_t kFloatStep = 132;      // f32, 0.05
inline constexpr std::size_t kImage = 56;           // HostImageRecord inside a layer record
} // namespace param

// The host's CPU image record (inside a layer parameter record, and the command's output).
namespace image {
inline constexpr std::size_t kData = 24;     // pointer to the first row as stored
inline constexpr std::size_t kRowBytes = 32; // i32, negative when rows run bottom-up
inline constexpr std::size_t kWidth = 36;    // i32
inline constexpr std::size_t kHeight = 40;   // i32
inline constexpr std::size_t kSize = 48;     // stand-in's choice; fits inside a parameter record
} // namespace image

// ---------------------------------------------------------------------------------------------
// Records of the callbacks

// First argument of every callback.
namespace effect_ref {
inline constexpr std::size_t kEnvironment = 0;  // pointer to the environment record
inline constexpr std::size_t kDeviceIndex = 8;  // u32
inline constexpr std::size_t kHostId = 12;      // u32
inline constexpr std::size_t kNodeId = 16;      // u32
inline constexpr std::size_t kPrivateData = 20; // pointer-sized, misaligned
inline constexpr std::size_t kRealtime = 28;    // u32, set to 1 by the GPU set-up
inline constexpr std::size_t kSize = 32;
} // namespace effect_ref

namespace environment {
inline constexpr std::size_t kUtilityTable = 28; // pointer-sized, misaligned
inline constexpr std::size_t kSize = 36;
inline constexpr std::size_t kUtilityBasicTableSlot = 7; // () -> HostBasicTable
inline constexpr std::size_t kUtilitySlots = 8;
} // namespace environment

// Next-input callback: request (second argument) and output (fourth argument).
namespace next_input {
inline constexpr std::size_t kRequestTime = 8; // i64
inline constexpr std::size_t kRequestSize = 16;
inline constexpr std::size_t kOutKind = 0;  // u32, 1
inline constexpr std::size_t kOutValue = 4; // i32
inline constexpr std::size_t kOutTime = 8;  // i64
inline constexpr std::size_t kOutSize = 16;
} // namespace next_input

// Render callback request (second argument).
namespace render_request {
inline constexpr std::size_t kStart = 0;          // i64 ticks
inline constexpr std::size_t kTime = 8;           // i64 ticks
inline constexpr std::size_t kLevel = 16;         // u32
inline constexpr std::size_t kScaleX = 20;        // f32, the inverse downsample factor
inline constexpr std::size_t kScaleY = 24;        // f32
inline constexpr std::size_t kWidth = 28;         // u32
inline constexpr std::size_t kHeight = 32;        // u32
inline constexpr std::size_t kFrameDuration = 48; // i64 ticks
inline constexpr std::size_t kSize = 56;
} // namespace render_request

// Sixth argument of getCallbackTable.
namespace callback_info {
inline constexpr std::uint32_t kVersion = 2; // u32 at +0, then 16 zero bytes
inline constexpr std::size_t kSize = 20;
inline constexpr std::size_t kCallbacks = 5;
} // namespace callback_info

// Host's per-parameter value of a callback call (41 bytes, packed).
namespace value {
inline constexpr std::size_t kType = 0;    // i32, -1 = no value
inline constexpr std::size_t kData = 4;    // byte, i32 or f64
inline constexpr std::size_t kPointY = 12; // f64
inline constexpr std::size_t kSize = 41;
} // namespace value

// GPU device information written by service 0 function 1.
namespace gpu_device {
inline constexpr std::size_t kFramework = 0; // i32: 0 CUDA, 1 OpenCL
inline constexpr std::int32_t kHostCuda = 0;
inline constexpr std::int32_t kHostOpenCl = 1;
inline constexpr std::size_t kActive = 4; // i32
inline constexpr std::size_t kCudaContext = 24;
// The host's CUDA device ordinal (i32) and stream (stand-in's choice, as the OpenCL handles).
inline constexpr std::size_t kCudaOrdinal = 8;
inline constexpr std::size_t kCudaStream = 16;
// The host's OpenCL handles (stand-in's choice; the context shares the CUDA context's place).
inline constexpr std::size_t kOpenClDevice = 8;   // cl_device_id
inline constexpr std::size_t kOpenClQueue = 16;   // cl_command_queue
inline constexpr std::size_t kOpenClContext = 24; // cl_context
inline constexpr std::size_t kSize = 32;
inline constexpr std::int32_t kQuerySelector = 2;
} // namespace gpu_device

// ---------------------------------------------------------------------------------------------
// Entries of the plug-in

using CommandEntryFn = std::int32_t (*)(std::uint32_t command, void* in, void* out, void* params,
                                        void* outputBuffer, void* extra);
using GetCallbackTableFn = std::int32_t (*)(std::uint32_t, void*, std::int32_t startup, void*,
                                            HostFn* table, void* info);
using GpuSetupFn = std::uint32_t (*)(void* ref);
using GpuDisposeFn = std::uint32_t (*)(void* ref);
using NextInputFn = std::uint32_t (*)(void* ref, const void* request, std::int32_t* index,
                                      void* out);
using NoopFn = std::uint32_t (*)();
using RenderFn = std::uint32_t (*)(void* ref, const void* request, void* const* inputs,
                                   std::uint64_t inputCount, void** outputFrame);

// ---------------------------------------------------------------------------------------------
// Services

struct ServiceId {
    std::uint32_t id;
    std::uint32_t version;
    const char* name; // the host's name for the service; stand-in's choice
};

namespace service {
inline constexpr ServiceId kGpu{0, 2, "host.gpu"};
inline constexpr ServiceId kParamWrite{2, 3, "host.param-write"};
inline constexpr ServiceId kAppearance{3, 6, "host.appearance"};
inline constexpr ServiceId kAppInfo{4, 2, "host.app-info"};
inline constexpr ServiceId kNodes{5, 4, "host.nodes"};
inline constexpr ServiceId kLayerInput{6, 2, "host.layer-input"};
inline constexpr ServiceId kMessages{7, 3, "host.messages"};
inline constexpr ServiceId kPixelFormats{8, 1, "host.pixel-formats"};
inline constexpr ServiceId kEffectInfo{9, 4, "host.effect-info"};
inline constexpr ServiceId kMemory{10, 4, "host.memory"};
inline constexpr ServiceId kFrames{11, 1, "host.frames"};
inline constexpr ServiceId kFrameOrigin{12, 3, "host.frame-origin"};
inline constexpr ServiceId kDrawContext{13, 1, "host.draw-context"};
inline constexpr ServiceId kDrawSurface{14, 1, "host.draw-surface"};
inline constexpr ServiceId kDrawObjects{15, 1, "host.draw-objects"};
inline constexpr ServiceId kDrawFill{16, 2, "host.draw-fill"};
inline constexpr ServiceId kDrawPath{17, 1, "host.draw-path"};
inline constexpr ServiceId kTimeBase{18, 1, "host.time-base"};
inline constexpr ServiceId kNodeTime{19, 3, "host.node-time"};
inline constexpr ServiceId kHostValue{20, 1, "host.value"};
inline constexpr ServiceId kColourSpace{21, 1, "host.colour-space"};
// Acquired once per process through the basic table and kept; not one of the per-call services.
// The id is the stand-in's choice and is never passed to the host.
inline constexpr ServiceId kTranslation{100, 1, "host.translation"};

inline constexpr ServiceId kAll[] = {
    kGpu,         kParamWrite,   kAppearance,  kAppInfo,    kNodes,    kLayerInput,
    kMessages,    kPixelFormats, kEffectInfo,  kMemory,     kFrames,   kFrameOrigin,
    kDrawContext, kDrawSurface,  kDrawObjects, kDrawFill,   kDrawPath, kTimeBase,
    kNodeTime,    kHostValue,    kColourSpace, kTranslation};
} // namespace service

// Not services: the function tables that records carry. Their ids only name them in the
// stand-in's call log.
inline constexpr std::uint32_t kBasicTableId = 0x100;
inline constexpr std::uint32_t kInputFunctionsId = 0x101;
inline constexpr std::uint32_t kUtilityTableId = 0x102;

// One function slot of a host table: the table's id, the slot index and the function type.
template <std::uint32_t TableId, std::uint32_t Index, typename Fn>
struct Slot {
    static constexpr std::uint32_t table = TableId;
    static constexpr std::uint32_t index = Index;
    using Signature = Fn;
    using Pointer = Fn*;
};

template <typename S>
typename S::Pointer slotFunction(HostTable table) {
    return table ? reinterpret_cast<typename S::Pointer>(table[S::index]) : nullptr;
}

template <typename... S>
struct SlotList {};

using i32 = std::int32_t;
using u32 = std::uint32_t;
using i64 = std::int64_t;
using u64 = std::uint64_t;

namespace slot {
// HostBasicTable
using Acquire = Slot<kBasicTableId, 0, i32(const char* name, u32 version, HostTable* out)>;
using Release = Slot<kBasicTableId, 1, i32(const char* name, u32 version)>;
// Utility table reached through the environment record of a callback's effect reference.
using UtilityBasicTable = Slot<kUtilityTableId, 7, HostTable()>;
// Functions of the input record's table (+0) and the custom-UI registration (+40).
using CheckoutParam = Slot<kInputFunctionsId, 0,
                           i32(void* ref, i32 index, i32 time, i32 step, u32 scale, void* record)>;
using CheckinParam = Slot<kInputFunctionsId, 1, i32(void* ref, void* record)>;
using AddParam = Slot<kInputFunctionsId, 2, i32(void* ref, i32 index, const void* record)>;
using RegisterCustomUi = Slot<kInputFunctionsId, 40, i32(void* ref, void* record)>;

// 0 gpu
using GpuDeviceCount = Slot<0, 0, i32(u32* count)>;
using GpuQueryDevice = Slot<0, 1, i32(i32 selector, i32 device, void* out)>;
using GpuAllocate = Slot<0, 4, i32(i32 device, u64 size, void** out)>;
using GpuFree = Slot<0, 5, i32(i32 device, void* block)>;
using GpuQueryMemory = Slot<0, 6, i32(i32 device, u64 value, u64* out)>;
using GpuAllocateOther = Slot<0, 7, i32(i32 device, u64 size, void** out)>;
using GpuFreeOther = Slot<0, 8, i32(i32 device, void* block)>;
using GpuCreateFrame = Slot<0, 10,
                            i32(u32 device, u32 code, i32 width, i32 height, i32 num, i32 den,
                                i32 fieldMode, void** frameSlot)>;
using GpuFrameData = Slot<0, 11, i32(void* frame, void** data)>;
// 2 parameter write-back
using WriteParam = Slot<2, 0, i32(void* ref, i32 index, const void* record)>;
// 3 appearance: three u16 colour components
using PanelColour = Slot<3, 0, i32(std::uint16_t* rgb)>;
// 4 application info: selector 0 code (u32), 1 version (three u32), 3 language (6 bytes)
using AppInfo = Slot<4, 0, i32(u32 selector, void* out)>;
inline constexpr u32 kAppInfoCode = 0;
inline constexpr u32 kAppInfoVersion = 1;
inline constexpr u32 kAppInfoLanguage = 3;
inline constexpr std::size_t kLanguageSize = 6;
// 5 nodes and parameter values
using NodeGraph = Slot<5, 0, i32(u32 hostId, u32* graph)>;
using NodeReleaseGraph = Slot<5, 3, i32(u32 graph)>;
using NodeEntryCount = Slot<5, 5, i32(u32 graph, i32* count)>;
using NodeEntryName = Slot<5, 6, i32(u32 graph, u32 entry, void*, void*, void*, char* name)>;
using NodeEntryNode = Slot<5, 7, i32(u32 graph, const char* name, u32* node)>;
using NodeRelease = Slot<5, 8, i32(u32 node)>;
using NodeInfo = Slot<5, 9, i32(u32 node, char* kind, char* name, u32* flags)>;
using NodeInputCount = Slot<5, 10, i32(u32 node, i32* count)>;
using NodeInput = Slot<5, 11, i32(u32 node, u32 index, void* unused, u32* input)>;
using NodeOutputCount = Slot<5, 12, i32(u32 node, i32* count)>;
using NodeOutput = Slot<5, 13, i32(u32 node, u32 index, u32* output)>;
using NodeProperty = Slot<5, 15, i32(u32 node, const char* key, char** text)>;
using ParamCount = Slot<5, 16, i32(void* ref, i32* count)>;                       // offset 128
using ParamValue = Slot<5, 17, i32(void* ref, i32 index, i64 time, void* value)>; // offset 136
using SourceRect = Slot<5, 20, i32(u32 hostId, i32* rect, i32* num, i32* den, void*, void*)>;
using NodeAtTime = Slot<5, 21, i32(u32 graph, u64 time, void* unused, u32* node)>;
inline constexpr std::size_t kNodeKindSize = 256;
inline constexpr std::size_t kNodeNameSize = 37;
// 6 layer input
using AnnounceLayerInput = Slot<6, 0, i32(void* ref, i32 index)>;
// 7 messages: kind 1 information, 2 error
using ShowMessage = Slot<7, 0, i32(i32 kind, const char* title, const char* message)>;
// 8 pixel formats
using AddPixelFormat = Slot<8, 0, i32(void* ref, u32 code)>;
using ClearPixelFormats = Slot<8, 1, i32(void* ref)>;
using ImageFormat = Slot<8, 4, i32(const void* image, u32* code)>;
// 9 effect info
using LayerIndex = Slot<9, 0, i32(void* ref, i32* index)>;
using LayerTimeFactor = Slot<9, 2, i32(void* ref, double* factor)>;
using LayerTimeOffset = Slot<9, 7, i32(void* ref, i32* offset)>;
using EffectHostId = Slot<9, 10, i32(void* ref, u32* id)>;
using PixelFormatsDone = Slot<9, 12, i32(void* ref)>;
// 10 memory
using MemoryAllocate = Slot<10, 6, void*(u32 size)>;
using MemoryReleaseText = Slot<10, 11, void(void* block)>;
// 11 frames
using FrameDispose = Slot<11, 0, i32(void* frame)>;
using FrameBounds = Slot<11, 2, i32(void* frame, i32* ltrb)>;
using FrameRowBytes = Slot<11, 3, i32(void* frame, i32* rowBytes)>;
using FrameRatio = Slot<11, 4, i32(void* frame, i32* num, i32* den)>;
using FrameFormat = Slot<11, 5, i32(void* frame, u32* code)>;
// 12 frame origin
using FrameOrigin = Slot<12, 2, i32(void* frame, i32* x, i32* y)>;
using FrameFieldCode = Slot<12, 3, i32(void* frame, i32* code)>;
// 13-17 drawing
using DrawReference = Slot<13, 0, i32(void* context, void** drawing)>;
using DrawSupplier = Slot<14, 0, i32(void* drawing, void** supplier)>;
using DrawSurface = Slot<14, 1, i32(void* drawing, void** surface)>;
using DrawPen = Slot<15, 0, i32(void* supplier, const float* rgba, float width, void** pen)>;
using DrawNewPath = Slot<15, 6, i32(void* supplier, void** path)>;
using DrawReleaseObject = Slot<15, 12, i32(void* object)>;
using DrawFillRect = Slot<16, 2, i32(void* surface, const float* rgba, const float* rect)>;
using DrawStroke = Slot<16, 4, i32(void* surface, void* pen, void* path)>;
using DrawMoveTo = Slot<17, 0, i32(void* path, float x, float y)>;
using DrawLineTo = Slot<17, 1, i32(void* path, float x, float y)>;
// 18 time base
using TickRate = Slot<18, 0, i32(i64* ticksPerSecond)>;
// 19 node time
using NodePosition = Slot<19, 4, i32(u32 effectRef, u64* ticks)>;
using NodeTimeHandle = Slot<19, 8, i32(u32 id, void** handle)>;
// 20 host value
using HostValue = Slot<20, 0, i64()>;
// 21 colour space: request record of 28 bytes, the colour value at +4
using ColourSpaceHandle = Slot<21, 0, i32(void* handle, void** second)>;
using ColourSpaceQuery = Slot<21, 3, i32(void* second, void* request)>;
inline constexpr std::size_t kColourRequestSize = 28;
inline constexpr std::size_t kColourRequestValue = 4;
// Translation: text-returning functions take (input, buffer or null, &length); the first call
// with a null buffer asks for the length, the second fills the buffer. The slot numbers other
// than 5 are the stand-in's choice.
using TranslateHas = Slot<100, 0, i32(const char* text)>; // 1 when the host takes the text
using Translate = Slot<100, 1, i32(const char* text, char* buffer, u32* length)>;
using TranslateInt32 = Slot<100, 2, i32(i32 value, char* buffer, u32* length)>;
using TranslateInt64 = Slot<100, 3, i32(i64 value, char* buffer, u32* length)>;
using TranslateUInt64 = Slot<100, 4, i32(u64 value, char* buffer, u32* length)>;
using TranslateName = Slot<100, 5, i32(const char* key, char* buffer, u32* length, i32 limit)>;
using TranslateDouble = Slot<100, 6, i32(double value, char* buffer, u32* length)>;

using All = SlotList<
    Acquire, Release, UtilityBasicTable, CheckoutParam, CheckinParam, AddParam, RegisterCustomUi,
    GpuDeviceCount, GpuQueryDevice, GpuAllocate, GpuFree, GpuQueryMemory, GpuAllocateOther,
    GpuFreeOther, GpuCreateFrame, GpuFrameData, WriteParam, PanelColour, AppInfo, NodeGraph,
    NodeReleaseGraph, NodeEntryCount, NodeEntryName, NodeEntryNode, NodeRelease, NodeInfo,
    NodeInputCount, NodeInput, NodeOutputCount, NodeOutput, NodeProperty, ParamCount, ParamValue,
    SourceRect, NodeAtTime, AnnounceLayerInput, ShowMessage, AddPixelFormat, ClearPixelFormats,
    ImageFormat, LayerIndex, LayerTimeFactor, LayerTimeOffset, EffectHostId, PixelFormatsDone,
    MemoryAllocate, MemoryReleaseText, FrameDispose, FrameBounds, FrameRowBytes, FrameRatio,
    FrameFormat, FrameOrigin, FrameFieldCode, DrawReference, DrawSupplier, DrawSurface, DrawPen,
    DrawNewPath, DrawReleaseObject, DrawFillRect, DrawStroke, DrawMoveTo, DrawLineTo, TickRate,
    NodePosition, NodeTimeHandle, HostValue, ColourSpaceHandle, ColourSpaceQuery, TranslateHas,
    Translate, TranslateInt32, TranslateInt64, TranslateUInt64, TranslateName, TranslateDouble>;
} // namespace slot

// Largest slot index of any service table, plus one.
inline constexpr std::size_t kServiceTableSlots = 24;

} // namespace me::abi
