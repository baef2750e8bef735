// What the stand-in's host functions do until a test programs them otherwise.

#include "host_standin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace me::standin {

using namespace me::abi;

namespace {

// Callers ask twice: with a null buffer they get the length without a terminator, then they pass a
// buffer and its capacity in `*length`. Text that is too long is cut and still succeeds.
std::int32_t answerText(const std::string& text, char* buffer, std::uint32_t* length) {
    if (!length)
        return -1;
    if (!buffer) {
        *length = std::uint32_t(text.size());
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(text.size(), *length);
    std::memcpy(buffer, text.data(), n);
    // The terminator is added only if there is room: "abc" in 3 bytes gets none, in 4 bytes it
    // does.
    if (n < *length)
        buffer[n] = '\0';
    return 0;
}

// Matches the name alone. The version is left to the callers, so that a wrong version can be
// logged under the service's real id.
const ServiceId* serviceByName(const char* name) {
    if (!name)
        return nullptr;
    for (const ServiceId& service : service::kAll)
        if (std::strcmp(service.name, name) == 0)
            return &service;
    return nullptr;
}

constexpr std::uint32_t kUnknownId = 0xFFFFFFFF;

} // namespace

// A host keeps the percent of a point's set-up record as positions on its layer.
void Host::pointToLayerUnits(ParamBytes& record) const {
    // The field is rewritten in place. If the quotient is 32768, half of 65536, a layer 200 wide
    // stores 6553600, which ParamValue later answers as 0.5.
    const auto convert = [&](std::size_t offset, std::size_t sizeField) {
        const double percent = abi::load<i32>(record.data(), offset) / param::kPointSetupScale;
        const double units = std::round(percent * input_.get<i32>(sizeField));
        // Clamped before the cast because converting a double outside the range of i32 is
        // undefined.
        abi::store<i32>(record.data(), offset,
                        i32(std::clamp(units, double(INT32_MIN), double(INT32_MAX))));
    };
    convert(param::kValue, input::kLayerWidth);
    convert(param::kPointY, input::kLayerHeight);
    convert(param::kPointDefaultX, input::kLayerWidth);
    convert(param::kPointDefaultY, input::kLayerHeight);
}

void Host::installDefaults() {
    // The basic table: acquire and release by name and version, logged per call.
    program<slot::Acquire>([this](const char* name, u32 version, HostTable* out) -> i32 {
        // Cleared first so that every failure below leaves the caller with a null table.
        if (out)
            *out = nullptr;
        // Events belong to the call in progress; those that come between calls are gathered in
        // `outside_`.
        CallRecord& call = inCall_ ? calls_.back() : outside_;
        const ServiceId* service = serviceByName(name);
        // A known name with the wrong version counts as unknown too, but its log entry carries the
        // real service id.
        if (!service || service->version != version) {
            call.services.push_back(
                {ServiceEvent::kUnknown, service ? service->id : kUnknownId, version});
            return -3;
        }
        // A missing output pointer is logged and answered like a refusal, and only once the
        // service and version are known to be right.
        if (refused_.count(service->id) || !out) {
            call.services.push_back({ServiceEvent::kRefused, service->id, version});
            return -2;
        }
        *out = table(service->id);
        call.services.push_back({ServiceEvent::kAcquired, service->id, version});
        return 0;
    });
    // The release is logged but not matched against earlier acquires, so the balance has to be
    // worked out from the log.
    program<slot::Release>([this](const char* name, u32 version) -> i32 {
        CallRecord& call = inCall_ ? calls_.back() : outside_;
        const ServiceId* service = serviceByName(name);
        if (!service || service->version != version) {
            call.services.push_back(
                {ServiceEvent::kReleaseUnknown, service ? service->id : kUnknownId, version});
            return -3;
        }
        call.services.push_back({ServiceEvent::kReleased, service->id, version});
        return 0;
    });
    program<slot::UtilityBasicTable>([this]() { return basicTable(); });

    // The input record's parameter functions.
    program<slot::CheckoutParam>([this](void*, i32 index, i32, i32, u32, void* record) -> i32 {
        // Counted before the checks, so a failed checkout counts as well.
        ++checkouts_;
        if (!record || index < 0 || std::size_t(index) >= params_.size())
            return -1;
        // The caller gets a copy of kSize bytes. Changing it does not touch the host's parameter;
        // WriteParam does that.
        std::memcpy(record, params_[std::size_t(index)].data(), param::kSize);
        return 0;
    });
    program<slot::CheckinParam>([this](void*, void*) -> i32 {
        ++checkins_;
        return 0;
    });
    program<slot::AddParam>([this](void*, i32, const void* record) -> i32 {
        if (!record)
            return -1;
        ParamBytes bytes;
        std::memcpy(bytes.data(), record, param::kSize);
        // `added_` keeps the record just as the plug-in passed it, so this has to happen before
        // the point conversion, which changes only the host's own copy.
        added_.push_back(bytes);
        if (abi::load<i32>(record, param::kType) == param::kTypePoint)
            pointToLayerUnits(bytes);
        // The position argument is ignored and the record goes to the end, so the order of the
        // calls sets the parameter indexes.
        params_.push_back(bytes);
        return 0;
    });
    program<slot::RegisterCustomUi>([this](void*, void*) -> i32 {
        ++customUi_;
        return 0;
    });

    program<slot::WriteParam>([this](void*, i32 index, const void* record) -> i32 {
        if (!record || index < 0 || std::size_t(index) >= params_.size())
            return -1;
        ParamBytes bytes;
        std::memcpy(bytes.data(), record, param::kSize);
        // The log keeps the record as written, changed bit included.
        writes_.emplace_back(index, bytes);
        // The changed bit sits in the same field as the index. It is cleared in the stored copy so
        // that a later checkout does not show the parameter as changed; the other bits are kept.
        abi::store<i32>(bytes.data(), param::kIndex,
                        abi::load<i32>(bytes.data(), param::kIndex) & ~i32(param::kChangedBit));
        params_[std::size_t(index)] = bytes;
        return 0;
    });

    program<slot::AppInfo>([this](u32 selector, void* out) -> i32 {
        if (!out)
            return -1;
        switch (selector) {
        case slot::kAppInfoCode:
            abi::store<u32>(out, 0, application.code);
            return 0;
        // Writes three 32-bit values, so `out` needs at least 12 bytes.
        case slot::kAppInfoVersion:
            abi::store<u32>(out, 0, application.major);
            abi::store<u32>(out, 4, application.minor);
            abi::store<u32>(out, 8, application.patch);
            return 0;
        case slot::kAppInfoLanguage: {
            // Cut to leave room for the terminator within kLanguageSize.
            const std::size_t n =
                std::min<std::size_t>(application.language.size(), slot::kLanguageSize - 1);
            std::memcpy(out, application.language.data(), n);
            static_cast<char*>(out)[n] = '\0';
            return 0;
        }
        default:
            return -1;
        }
    });

    program<slot::ShowMessage>([this](i32 kind, const char* title, const char* message) -> i32 {
        // Null texts are stored as empty ones, since a std::string cannot be made from a null
        // pointer.
        notices_.push_back({kind, title ? title : "", message ? message : ""});
        return 0;
    });

    program<slot::PanelColour>([](std::uint16_t* rgb) -> i32 {
        // Three equal channels make a neutral grey. The caller must supply room for three 16-bit
        // values.
        rgb[0] = rgb[1] = rgb[2] = 0x3200;
        return 0;
    });

    installGpuDefaults();
    installFrameDefaults();

    // Parameter values of callback calls: host parameter i is record i + 1.
    program<slot::ParamCount>([this](void*, i32* count) -> i32 {
        // Record 0 is left out of the count, so four records answer 3.
        if (!count)
            return -1;
        *count = i32(params_.size()) - 1;
        return 0;
    });
    program<slot::ParamValue>([this](void*, i32 index, i64, void* value) -> i32 {
        // The 1 is added after the conversion to size_t, so the largest i32 index cannot overflow.
        if (!value || index < 0 || std::size_t(index) + 1 >= params_.size())
            return result::kHostNoValue;
        const unsigned char* record = params_[std::size_t(index) + 1].data();
        const i32 type = abi::load<i32>(record, param::kType);
        // The whole value is cleared first because most cases fill only part of it, and leftover
        // bytes would otherwise show through.
        std::memset(value, 0, abi::value::kSize);
        abi::store<i32>(value, abi::value::kType, type);
        switch (type) {
        case param::kTypeCheckbox:
            // Any value other than 0 becomes 1, stored in a single byte.
            abi::store<unsigned char>(value, abi::value::kData,
                                      abi::load<i32>(record, param::kValue) != 0);
            break;
        case param::kTypeChoice:
            // Records number choices from 1 and callbacks from 0, so a stored 3 is answered as 2.
            abi::store<i32>(value, abi::value::kData, abi::load<i32>(record, param::kValue) - 1);
            break;
        case param::kTypeFloat:
            abi::store<double>(value, abi::value::kData, abi::load<double>(record, param::kValue));
            break;
        case param::kTypePoint: {
            // Callback values of points are fractions of the layer.
            const double width = input_.get<i32>(input::kLayerWidth);
            // Records hold positions in units of 1/65536: a stored 35389440 is 540, which on a
            // layer 1080 high gives 0.5.
            const double height = input_.get<i32>(input::kLayerHeight);
            abi::store<double>(value, abi::value::kData,
                               abi::load<i32>(record, param::kValue) / 65536.0 / width);
            abi::store<double>(value, abi::value::kPointY,
                               abi::load<i32>(record, param::kPointY) / 65536.0 / height);
            break;
        }
        // Types without a case of their own are answered as a plain 32-bit integer.
        default:
            abi::store<i32>(value, abi::value::kData, abi::load<i32>(record, param::kValue));
        }
        return 0;
    });

    program<slot::AnnounceLayerInput>([](void*, i32) -> i32 { return 0; });
    // Codes are kept in the order they arrive, repeats included, until ClearPixelFormats empties
    // the list.
    program<slot::AddPixelFormat>([this](void*, u32 code) -> i32 {
        pixelFormats_.push_back(code);
        return 0;
    });
    program<slot::ClearPixelFormats>([this](void*) -> i32 {
        pixelFormats_.clear();
        return 0;
    });
    program<slot::PixelFormatsDone>([](void*) -> i32 { return 0; });
    program<slot::ImageFormat>([this](const void* image, u32* code) -> i32 {
        // Images are known by address alone, so the pointer is not read and an unknown one fails.
        auto it = images_.find(image);
        if (it == images_.end() || !code)
            return -1;
        *code = it->second->pixelFormat();
        return 0;
    });
    program<slot::HostValue>([]() -> i64 { return 0; });
    installGraphDefaults();
    installDrawingDefaults();

    // Translation: texts listed in `translations` are taken over; numbers in plain decimal.
    program<slot::TranslateHas>(
        [this](const char* text) -> i32 { return text && translations.count(text) ? 1 : 0; });
    program<slot::Translate>([this](const char* text, char* buffer, u32* length) -> i32 {
        if (!text)
            return -1;
        // A text without a translation comes back unchanged and the call succeeds; TranslateHas is
        // the way to tell the two apart.
        auto it = translations.find(text);
        return answerText(it == translations.end() ? std::string(text) : it->second, buffer,
                          length);
    });
    program<slot::TranslateName>(
        [this](const char* key, char* buffer, u32* length, i32 limit) -> i32 {
            if (!key)
                return -1;
            auto it = translations.find(key);
            std::string text = it == translations.end() ? std::string(key) : it->second;
            // The limit includes the terminator: 5 cuts "Position" to "Posi", and 0 or less means
            // no limit. Cutting before answerText makes the length query report the shortened
            // size.
            if (limit > 0 && text.size() > std::size_t(limit - 1))
                text.resize(std::size_t(limit - 1));
            return answerText(text, buffer, length);
        });
    program<slot::TranslateInt32>([](i32 v, char* buffer, u32* length) -> i32 {
        return answerText(std::to_string(v), buffer, length);
    });
    program<slot::TranslateInt64>([](i64 v, char* buffer, u32* length) -> i32 {
        return answerText(std::to_string(v), buffer, length);
    });
    program<slot::TranslateUInt64>([](u64 v, char* buffer, u32* length) -> i32 {
        return answerText(std::to_string(v), buffer, length);
    });
    // std::to_string writes six decimals, so 0.5 becomes "0.500000".
    program<slot::TranslateDouble>([](double v, char* buffer, u32* length) -> i32 {
        return answerText(std::to_string(v), buffer, length);
    });
}

// Reads the code a byte at a time from either end: 0x41424344 gives "ABCD" with bigEndian and
// "DCBA" without. The result always has four characters.
std::string fourCharText(std::uint32_t code, bool bigEndian) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        const char c = char((code >> shift) & 0xFF);
        // Bytes outside printable ASCII become '?', so the text can go straight into a message.
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

std::string describeParam(std::size_t index, const ParamBytes& record) {
    const unsigned char* r = record.data();
    const char* name = reinterpret_cast<const char*>(r + param::kName);
    char line[200];
    // The name is read no further than kNameSize, so a field filled to the end without a
    // terminator is fine. A line too long for the buffer is cut.
    std::snprintf(line, sizeof line, "#%zu type %d name \"%.*s\" ui 0x%x flags 0x%x", index,
                  abi::load<i32>(r, param::kType), int(strnlen(name, param::kNameSize)), name,
                  abi::load<u32>(r, param::kUiFlags), abi::load<u32>(r, param::kFlags));
    return line;
}

} // namespace me::standin
