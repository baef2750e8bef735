// The host interface's numbers, written out as the host documents them. The plug-in and the host
// stand-in share one header, so elsewhere a wrong offset there is only ever checked against
// itself; here every value is the host's own literal, never the header's constant.

#include "host/host_abi.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string_view>

namespace me {
namespace {

// One comparison for expectPinned. Both sides are 64 bits wide so that signed and unsigned 32-bit
// constants keep their own value: -1 stays -1 and does not compare equal to 0xFFFFFFFF. The name
// is a view of a string literal made by the macros, so it needs no storage of its own.
struct Pin {
    std::string_view name;
    std::int64_t actual;
    std::int64_t expected;
};
// Stringising keeps the constant's spelling, so a failure prints, for example, abi::input::kTime.
// The cast keeps the sign the header gave the constant, which makes ME_PIN strict about
// signedness; ME_PIN_WORD serves values where only the bits count.
#define ME_PIN(constant, number)                                                                   \
    Pin {                                                                                          \
#constant, static_cast < std::int64_t>(constant), static_cast < std::int64_t>(number)      \
    }
// Result codes are 32-bit words, whether the header holds them signed or unsigned.
#define ME_PIN_WORD(constant, number)                                                              \
    Pin {                                                                                          \
#constant, static_cast < std::int64_t>(std::uint32_t(constant)),                           \
            static_cast < std::int64_t>(std::uint32_t(number))                                     \
    }

// Goes through the whole list with EXPECT_EQ, so one wrong constant does not hide the next one. A
// failure is reported at this loop and not at the entry in the calling test, which is why the name
// is streamed with it.
void expectPinned(std::initializer_list<Pin> pins) {
    for (const Pin& pin : pins)
        EXPECT_EQ(pin.actual, pin.expected) << pin.name;
}

// Mixes byte offsets, sizes and flag bits of several records. A wrong offset makes the code read a
// neighbour: kLayerWidth at 252 and kLayerHeight at 256 are only four bytes apart. The return
// message starts at 100 and takes 256 bytes, so a full one ends at 356, short of kFlags2 at 400.
TEST(HostAbi, RecordsOfTheCommandEntry) {
    // Offsets count from the start of their own record, so the same number may come up twice: 204
    // is kAppCode in the input record and kHandled in the event record.
    expectPinned({
        // input record
        ME_PIN(abi::input::kFunctions, 0),
        ME_PIN(abi::input::kRegisterCustomUi, 40),
        ME_PIN(abi::input::kEffectRef, 184),
        ME_PIN(abi::input::kAppCode, 204),
        ME_PIN(abi::input::kTime, 224),
        ME_PIN(abi::input::kTimeStep, 228),
        ME_PIN(abi::input::kDuration, 232),
        ME_PIN(abi::input::kLocalTimeStep, 236),
        ME_PIN(abi::input::kTimeScale, 240),
        ME_PIN(abi::input::kLayerWidth, 252),
        ME_PIN(abi::input::kLayerHeight, 256),
        ME_PIN(abi::input::kDownsampleNumX, 284),
        ME_PIN(abi::input::kDownsampleDenX, 288),
        ME_PIN(abi::input::kDownsampleNumY, 292),
        ME_PIN(abi::input::kDownsampleDenY, 296),
        ME_PIN(abi::input::kBasicTable, 384),
        ME_PIN(abi::input::kOriginX, 392),
        ME_PIN(abi::input::kOriginY, 396),
        ME_PIN(abi::input::kCustomUiRecordSize, 44),
        ME_PIN(abi::input::kCustomUiKind, 4),
        // output record
        ME_PIN(abi::output::kPackedVersion, 0),
        ME_PIN(abi::output::kParamCount, 48),
        ME_PIN(abi::output::kFlags, 96),
        ME_PIN(abi::output::kReturnMessage, 100),
        ME_PIN(abi::output::kReturnMessageSize, 255 + 1), // at most 255 characters and a NUL
        ME_PIN(abi::output::kFlags2, 400),
        ME_PIN(abi::output::kFlagErrorMessage, 0x100),
        ME_PIN(abi::output::kFlagParamsChanged, 0x20000),
        ME_PIN(abi::output::kRegistrationFlags, 0x4008000),
        ME_PIN(abi::output::kRegistrationFlagNoMode4, 4),
        ME_PIN(abi::output::kRegistrationFlags2, 0x40008),
        // event record of the custom-UI command, and its draw event
        ME_PIN(abi::event::kData, 0),
        ME_PIN(abi::event::kDataKind, 4),
        ME_PIN(abi::event::kCode, 8),
        ME_PIN(abi::event::kParamIndex, 80),
        ME_PIN(abi::event::kDrawKind, 84),
        ME_PIN(abi::event::kDrawLeft, 88),
        ME_PIN(abi::event::kHandled, 204),
        // CPU image record
        ME_PIN(abi::image::kData, 24),
        ME_PIN(abi::image::kRowBytes, 32),
        ME_PIN(abi::image::kWidth, 36),
        ME_PIN(abi::image::kHeight, 40),
    });
}

// Fields that belong to different parameter types share bytes: kChoiceCount, kCheckboxDefault and
// kPointY are all 60, and kValue and kImage are both 56. Such an offset means something only once
// the type at offset 12 is known. The name takes 32 bytes from 16 and ends at 48, right where
// kFlags begins, so a longer name would overwrite the flags.
TEST(HostAbi, ParameterRecordsAndValues) {
    // A point is laid out differently in the two records. In the parameter record y lies four
    // bytes after the value, at 60 against 56; in the callback value it lies eight bytes after the
    // data, at 12 against 4. Code for one must not be reused for the other. kTypeNone goes through
    // ME_PIN, so the header has to hold it as a signed -1; an unsigned 32-bit word would compare
    // as 4294967295.
    expectPinned({
        ME_PIN(abi::param::kSize, 176),
        ME_PIN(abi::param::kIndex, 0),
        ME_PIN(abi::param::kUiFlags, 4),
        ME_PIN(abi::param::kUiWidth, 8),
        ME_PIN(abi::param::kUiHeight, 10),
        ME_PIN(abi::param::kType, 12),
        ME_PIN(abi::param::kName, 16),
        ME_PIN(abi::param::kNameSize, 32),
        ME_PIN(abi::param::kFlags, 48),
        ME_PIN(abi::param::kValue, 56),
        ME_PIN(abi::param::kImage, 56),
        ME_PIN(abi::param::kUiHidden, 0x200),
        ME_PIN(abi::param::kUiDisabled, 0x20),
        ME_PIN(abi::param::kUiChoiceOption, 0x100),
        ME_PIN(abi::param::kUiCustom, 0x2),
        ME_PIN(abi::param::kFlagSupervised, 0x2),
        ME_PIN(abi::param::kFlagCollapsed, 0x20),
        ME_PIN(abi::param::kFlagNoAnimation, 0x40),
        ME_PIN(abi::param::kFlagNotDefault, 0x80),
        ME_PIN(abi::param::kChangedBit, 0x1),
        ME_PIN(abi::param::kTypeLayer, 0),
        ME_PIN(abi::param::kTypeInteger, 1),
        ME_PIN(abi::param::kTypeCheckbox, 4),
        ME_PIN(abi::param::kTypeColour, 5),
        ME_PIN(abi::param::kTypePoint, 6),
        ME_PIN(abi::param::kTypeChoice, 7),
        ME_PIN(abi::param::kTypeFloat, 10),
        ME_PIN(abi::param::kTypeDataBlock, 11),
        ME_PIN(abi::param::kTypeGroupStart, 13),
        ME_PIN(abi::param::kTypeGroupEnd, 14),
        ME_PIN(abi::param::kTypeButton, 15),
        ME_PIN(abi::param::kTypeNone, -1),
        ME_PIN(abi::param::kLayerOption, 172),
        ME_PIN(abi::param::kChoiceCount, 60),
        ME_PIN(abi::param::kChoiceDefault, 62),
        ME_PIN(abi::param::kTextPointer, 64),
        ME_PIN(abi::param::kCheckboxDefault, 60),
        ME_PIN(abi::param::kPointY, 60),
        ME_PIN(abi::param::kPointRestrict, 67),
        ME_PIN(abi::param::kPointDefaultX, 68),
        ME_PIN(abi::param::kPointDefaultY, 72),
        ME_PIN(abi::param::kFloatMin, 104),
        ME_PIN(abi::param::kFloatMax, 108),
        ME_PIN(abi::param::kFloatMin2, 112),
        ME_PIN(abi::param::kFloatMax2, 116),
        ME_PIN(abi::param::kFloatDefault, 120),
        ME_PIN(abi::param::kFloatPrecision, 124),
        ME_PIN(abi::param::kFloatDisplay, 126),
        ME_PIN(abi::param::kFloatStep, 132),
        // the value of one parameter in a callback call
        ME_PIN(abi::value::kSize, 41),
        ME_PIN(abi::value::kType, 0),
        ME_PIN(abi::value::kData, 4),
        ME_PIN(abi::value::kPointY, 12),
    });
}

// Some fields are not on a natural boundary: kPrivateData has the eight bytes from 20 to 28, and
// 20 is not a multiple of eight. A plain struct with an eight-byte aligned member there would be
// padded to 24 and move the fields behind it, so such a struct cannot stand in for these offsets.
TEST(HostAbi, RecordsOfTheCallbacks) {
    // kUtilityBasicTableSlot is the slot number that FunctionSlots checks again as
    // abi::slot::UtilityBasicTable::index, so the two header constants have to stay equal at 7.
    expectPinned({
        ME_PIN(abi::effect_ref::kEnvironment, 0),
        ME_PIN(abi::effect_ref::kDeviceIndex, 8),
        ME_PIN(abi::effect_ref::kHostId, 12),
        ME_PIN(abi::effect_ref::kNodeId, 16),
        ME_PIN(abi::effect_ref::kPrivateData, 20),
        ME_PIN(abi::effect_ref::kRealtime, 28),
        ME_PIN(abi::environment::kUtilityTable, 28),
        ME_PIN(abi::environment::kUtilityBasicTableSlot, 7),
        ME_PIN(abi::next_input::kRequestTime, 8),
        ME_PIN(abi::next_input::kOutKind, 0),
        ME_PIN(abi::next_input::kOutValue, 4),
        ME_PIN(abi::next_input::kOutTime, 8),
        ME_PIN(abi::render_request::kStart, 0),
        ME_PIN(abi::render_request::kTime, 8),
        ME_PIN(abi::render_request::kLevel, 16),
        ME_PIN(abi::render_request::kScaleX, 20),
        ME_PIN(abi::render_request::kScaleY, 24),
        ME_PIN(abi::render_request::kWidth, 28),
        ME_PIN(abi::render_request::kHeight, 32),
        ME_PIN(abi::render_request::kFrameDuration, 48),
        ME_PIN(abi::callback_info::kVersion, 2),
        ME_PIN(abi::callback_info::kSize, 4 + 16),
        ME_PIN(abi::callback_info::kCallbacks, 5),
        ME_PIN(abi::gpu_device::kFramework, 0),
        ME_PIN(abi::gpu_device::kQuerySelector, 2),
    });
}

TEST(HostAbi, CommandsAndResults) {
    // 0x80000004 held as a signed 32-bit word is -2147483644, while the literal is 2147483652, and
    // ME_PIN would call them different. ME_PIN_WORD converts both sides to std::uint32_t first, so
    // either choice in the header passes as long as the bits agree.
    expectPinned({
        ME_PIN(abi::command::kGlobalSetup, 1),
        ME_PIN(abi::command::kGlobalTeardown, 3),
        ME_PIN(abi::command::kParamSetup, 4),
        ME_PIN(abi::command::kSequenceResetup, 9),
        ME_PIN(abi::command::kRender, 11),
        ME_PIN(abi::command::kParamChanged, 13),
        ME_PIN(abi::command::kUpdateParamUi, 14),
        ME_PIN(abi::command::kCustomUiEvent, 15),
        ME_PIN(abi::command::kChangedParamExtra, 18),
        ME_PIN_WORD(abi::result::kOk, 0),
        ME_PIN_WORD(abi::result::kCommandFailed, 515),
        ME_PIN_WORD(abi::result::kReservedParam, 516),
        ME_PIN_WORD(abi::result::kCallbackFailed, 0x80000000),
        ME_PIN_WORD(abi::result::kNoMoreInputs, 0x80000004),
        ME_PIN_WORD(abi::result::kRenderFailed, 0x80090005),
        ME_PIN_WORD(abi::result::kHostNotFound, 0x80000001),
        ME_PIN_WORD(abi::result::kHostNoValue, 0x80000005),
    });
}

// The two groups are packed in opposite byte order, so a code cannot be written in one style and
// used in the other. kPPro is 0x50, 0x50, 0x72, 0x6f from the top byte down, which spells PPro.
// kBgra is 0x61726762 and is read from the bottom byte up: 0x62, 0x67, 0x72, 0x61, which spells
// bgra.
TEST(HostAbi, FourCharacterCodes) {
    // Case and spaces count. kCDA and kCDa differ only in the top byte, 0x41 against 0x61, and
    // kAme ends in 0x20, the space that fills its three letters up to four.
    expectPinned({
        // application codes, first character in the most significant byte
        ME_PIN(abi::app::kPPro, 0x5050726f),
        ME_PIN(abi::app::kAme, 0x414d4520),
        ME_PIN(abi::app::kPrEl, 0x5072456c),
        ME_PIN(abi::app::kFxtc, 0x46585443),
        ME_PIN(abi::app::kCowo, 0x434f574f),
        ME_PIN(abi::app::kPrld, 0x50524c44),
        ME_PIN(abi::app::kSpgd, 0x53504744),
        ME_PIN(abi::app::kAdAu, 0x41644175),
        ME_PIN(abi::app::kAnml, 0x416e6d6c),
        ME_PIN(abi::app::kPrMr, 0x50724d72),
        // pixel formats, first character in the lowest byte
        ME_PIN(abi::pixel::kBGra, 0x61724742),
        ME_PIN(abi::pixel::kBgra, 0x61726762),
        ME_PIN(abi::pixel::kCDA, 0x41444340),
        ME_PIN(abi::pixel::kCDa, 0x61444340),
        ME_PIN(abi::pixel::kBadf, 0x66646162),
    });
}

// The ids here are the same numbers that FunctionSlots uses as its table literals: kAppearance is
// 3, and PanelColour is expected in table 3. Changing an id therefore means changing both tests.
TEST(HostAbi, ServiceIdsAndVersions) {
    struct Service {
        std::string_view name;
        abi::ServiceId actual;
        std::uint32_t id, version;
    };
#define ME_SERVICE(service, id, version)                                                           \
    Service {                                                                                      \
#service, service, id, version                                                             \
    }
    // The ids run from 0 to 21 without a row for 1. A new service needs its own row, since nothing
    // compares this table with the header's full list and a forgotten one would go unnoticed.
    const Service services[] = {
        ME_SERVICE(abi::service::kGpu, 0, 2),
        ME_SERVICE(abi::service::kParamWrite, 2, 3),
        ME_SERVICE(abi::service::kAppearance, 3, 6),
        ME_SERVICE(abi::service::kAppInfo, 4, 2),
        ME_SERVICE(abi::service::kNodes, 5, 4),
        ME_SERVICE(abi::service::kLayerInput, 6, 2),
        ME_SERVICE(abi::service::kMessages, 7, 3),
        ME_SERVICE(abi::service::kPixelFormats, 8, 1),
        ME_SERVICE(abi::service::kEffectInfo, 9, 4),
        ME_SERVICE(abi::service::kMemory, 10, 4),
        ME_SERVICE(abi::service::kFrames, 11, 1),
        ME_SERVICE(abi::service::kFrameOrigin, 12, 3),
        ME_SERVICE(abi::service::kDrawContext, 13, 1),
        ME_SERVICE(abi::service::kDrawSurface, 14, 1),
        ME_SERVICE(abi::service::kDrawObjects, 15, 1),
        ME_SERVICE(abi::service::kDrawFill, 16, 2),
        ME_SERVICE(abi::service::kDrawPath, 17, 1),
        ME_SERVICE(abi::service::kTimeBase, 18, 1),
        ME_SERVICE(abi::service::kNodeTime, 19, 3),
        ME_SERVICE(abi::service::kHostValue, 20, 1),
        ME_SERVICE(abi::service::kColourSpace, 21, 1),
    };
#undef ME_SERVICE
    for (const Service& s : services) {
        EXPECT_EQ(s.actual.id, s.id) << s.name;
        EXPECT_EQ(s.actual.version, s.version) << s.name;
    }
    // Its id is ours; the host knows the translation service by name and version only.
    EXPECT_EQ(abi::service::kTranslation.version, 1u);
}

// A call through a wrong slot may reach another function with other arguments, so the index has to
// be exact. The same index can occur in several tables: Acquire and CheckoutParam both have 0.
TEST(HostAbi, FunctionSlots) {
    // Tables that records carry: only the slot is the host's.
    expectPinned({
        ME_PIN(abi::slot::Acquire::index, 0),
        ME_PIN(abi::slot::Release::index, 1),
        ME_PIN(abi::slot::UtilityBasicTable::index, 7),
        ME_PIN(abi::slot::CheckoutParam::index, 0),
        ME_PIN(abi::slot::CheckinParam::index, 1),
        ME_PIN(abi::slot::AddParam::index, 2),
        ME_PIN(abi::slot::TranslateName::index, 5),
    });

    // table and index come from the slot type in the header; service and slot are the literals
    // they have to equal. table is compared with the service id, which ties a slot to the service
    // whose functions it indexes.
    struct ServiceSlot {
        std::string_view name;
        std::uint32_t table, index;
        std::uint32_t service, slot;
    };
#define ME_SLOT(S, service, slot)                                                                  \
    ServiceSlot {                                                                                  \
#S, S::table, S::index, service, slot                                                      \
    }
    // The host gives these two by their byte offset in its table of function pointers.
    constexpr std::uint32_t kParamCountSlot = 128 / sizeof(abi::HostFn);
    // With eight-byte function pointers the two byte offsets give 128 / 8 = 16 and 136 / 8 = 17,
    // which fall between NodeProperty at 15 and SourceRect at 20. Dividing by the pointer's size
    // ties these rows to the target: with four-byte pointers they would come to 32 and 34.
    constexpr std::uint32_t kParamValueSlot = 136 / sizeof(abi::HostFn);
    // Rows are grouped by service, and an index identifies a function only within its group: slot
    // 0 is WriteParam in table 2 and PanelColour in table 3. A gap, such as the one from 1 to 10
    // in table 0, is a range that no row checks.
    const ServiceSlot slots[] = {
        ME_SLOT(abi::slot::GpuQueryDevice, 0, 1),
        ME_SLOT(abi::slot::GpuCreateFrame, 0, 10),
        ME_SLOT(abi::slot::GpuFrameData, 0, 11),
        ME_SLOT(abi::slot::WriteParam, 2, 0),
        ME_SLOT(abi::slot::PanelColour, 3, 0),
        ME_SLOT(abi::slot::AppInfo, 4, 0),
        ME_SLOT(abi::slot::NodeGraph, 5, 0),
        ME_SLOT(abi::slot::NodeReleaseGraph, 5, 3),
        ME_SLOT(abi::slot::NodeEntryCount, 5, 5),
        ME_SLOT(abi::slot::NodeEntryName, 5, 6),
        ME_SLOT(abi::slot::NodeEntryNode, 5, 7),
        ME_SLOT(abi::slot::NodeRelease, 5, 8),
        ME_SLOT(abi::slot::NodeInfo, 5, 9),
        ME_SLOT(abi::slot::NodeInputCount, 5, 10),
        ME_SLOT(abi::slot::NodeInput, 5, 11),
        ME_SLOT(abi::slot::NodeOutputCount, 5, 12),
        ME_SLOT(abi::slot::NodeOutput, 5, 13),
        ME_SLOT(abi::slot::NodeProperty, 5, 15),
        ME_SLOT(abi::slot::ParamCount, 5, kParamCountSlot),
        ME_SLOT(abi::slot::ParamValue, 5, kParamValueSlot),
        ME_SLOT(abi::slot::SourceRect, 5, 20),
        ME_SLOT(abi::slot::NodeAtTime, 5, 21),
        ME_SLOT(abi::slot::AnnounceLayerInput, 6, 0),
        ME_SLOT(abi::slot::ShowMessage, 7, 0),
        ME_SLOT(abi::slot::AddPixelFormat, 8, 0),
        ME_SLOT(abi::slot::ClearPixelFormats, 8, 1),
        ME_SLOT(abi::slot::ImageFormat, 8, 4),
        ME_SLOT(abi::slot::LayerIndex, 9, 0),
        ME_SLOT(abi::slot::LayerTimeFactor, 9, 2),
        ME_SLOT(abi::slot::LayerTimeOffset, 9, 7),
        ME_SLOT(abi::slot::EffectHostId, 9, 10),
        ME_SLOT(abi::slot::PixelFormatsDone, 9, 12),
        ME_SLOT(abi::slot::MemoryReleaseText, 10, 11),
        ME_SLOT(abi::slot::FrameDispose, 11, 0),
        ME_SLOT(abi::slot::FrameBounds, 11, 2),
        ME_SLOT(abi::slot::FrameRowBytes, 11, 3),
        ME_SLOT(abi::slot::FrameRatio, 11, 4),
        ME_SLOT(abi::slot::FrameFormat, 11, 5),
        ME_SLOT(abi::slot::FrameOrigin, 12, 2),
        ME_SLOT(abi::slot::FrameFieldCode, 12, 3),
        ME_SLOT(abi::slot::DrawReference, 13, 0),
        ME_SLOT(abi::slot::DrawSupplier, 14, 0),
        ME_SLOT(abi::slot::DrawSurface, 14, 1),
        ME_SLOT(abi::slot::DrawPen, 15, 0),
        ME_SLOT(abi::slot::DrawNewPath, 15, 6),
        ME_SLOT(abi::slot::DrawReleaseObject, 15, 12),
        ME_SLOT(abi::slot::DrawFillRect, 16, 2),
        ME_SLOT(abi::slot::DrawStroke, 16, 4),
        ME_SLOT(abi::slot::DrawMoveTo, 17, 0),
        ME_SLOT(abi::slot::DrawLineTo, 17, 1),
        ME_SLOT(abi::slot::TickRate, 18, 0),
        ME_SLOT(abi::slot::NodePosition, 19, 4),
        ME_SLOT(abi::slot::NodeTimeHandle, 19, 8),
        ME_SLOT(abi::slot::HostValue, 20, 0),
        ME_SLOT(abi::slot::ColourSpaceHandle, 21, 0),
        ME_SLOT(abi::slot::ColourSpaceQuery, 21, 3),
    };
#undef ME_SLOT
    // A slot moved to another service with an unchanged index fails only the first comparison, and
    // one moved within its service only the second, so both are needed.
    for (const ServiceSlot& s : slots) {
        EXPECT_EQ(s.table, s.service) << s.name;
        EXPECT_EQ(s.index, s.slot) << s.name;
    }
    // Selectors and record sizes of single slots.
    expectPinned({
        ME_PIN(abi::slot::kAppInfoCode, 0),
        ME_PIN(abi::slot::kAppInfoVersion, 1),
        ME_PIN(abi::slot::kAppInfoLanguage, 3),
        ME_PIN(abi::slot::kLanguageSize, 6),
        ME_PIN(abi::slot::kNodeKindSize, 256),
        ME_PIN(abi::slot::kNodeNameSize, 37),
        ME_PIN(abi::slot::kColourRequestSize, 28),
        ME_PIN(abi::slot::kColourRequestValue, 4),
    });
}

} // namespace
} // namespace me
