/*
 * Defines the layer size parameters and passes their values to and from the host layer code. The
 * keys and names come from one table built on first use. define() must run before values are read
 * or written: until then reads give no values and writes do nothing.
 */
#include "effects/geometry_params.h"

#include "host/call_context.h"
#include "messages/host.h"
#include "messages/params.h"
#include "runtime/text/localized_text.h"

#include <array>
#include <string>

namespace me {
namespace {

// Position in the tables below, which must keep this order: kCheckbox, at 0, pairs with index 8026
// and the first name, kWidth with 8023.
enum Which : std::size_t { kCheckbox, kWidth, kHeight, kRatio, kLayerInput, kCount };

// Indexes after the drawn control's, which the host keeps for good.
constexpr std::array<std::int32_t, kCount> kIndexes{8026, 8023, 8024, 8025, 8027};
constexpr std::array<StoredMessage, kCount> kNames{msg::kLayerGeometryName, msg::kLayerWidthName,
                                                   msg::kLayerHeightName, msg::kPixelRatioName,
                                                   msg::kLayerInputName};
constexpr float kLargestSide = 32768.0f;
constexpr float kLargestRatio = 10.0f;

// The keys hash their names in the first language, so a change of language keeps the host's
// values; the names the user sees follow the language.
struct GeometryKeys {
    // Kept beside keys, which are built from pointers into these strings.
    std::array<std::string, kCount> keyNames;
    std::array<std::string, kCount> shownNames;
    std::array<ParamKey, kCount> keys;

    GeometryKeys() {
        for (std::size_t i = 0; i < kCount; ++i) {
            keyNames[i] = LocalizedText(kNames[i], 0).text();
            shownNames[i] = LocalizedText(kNames[i]).text();
            keys[i] = ParamKey(kIndexes[i], keyNames[i].c_str(), 0);
        }
    }
};

// Built once, so the shown names stay in the language that was current at the first call.
const GeometryKeys& geometryKeys() {
    static const GeometryKeys keys;
    return keys;
}

} // namespace

// Sides start at 1920 by 1080 with precision 1; the ratio starts at 1 with precision 3, as small
// differences matter there.
void GeometryParams::define(ParamDef* parent, bool withLayerInput) {
    const GeometryKeys& k = geometryKeys();
    checkbox_.init(parent, k.keys[kCheckbox], k.shownNames[kCheckbox], false, 0);
    width_.init(parent, k.keys[kWidth], k.shownNames[kWidth], 0.0f, kLargestSide, 1920.0f, 1, 0);
    height_.init(parent, k.keys[kHeight], k.shownNames[kHeight], 0.0f, kLargestSide, 1080.0f, 1, 0);
    ratio_.init(parent, k.keys[kRatio], k.shownNames[kRatio], 0.0f, kLargestRatio, 1.0f, 3, 0);
    if (withLayerInput)
        layerInput_.create(parent, k.keys[kLayerInput]);
    // Lets layerInput() answer null when no input was created.
    hasLayerInput_ = withLayerInput;
    defined_ = true;
}

std::optional<LayerGeometryParams::Values> GeometryParams::geometryValues(CallContext& context) {
    if (!defined_)
        return std::nullopt;
    return Values{width_.floatValue(context), height_.floatValue(context),
                  ratio_.floatValue(context)};
}

// The ratio comes first here but last in Values; the sides arrive as whole numbers.
void GeometryParams::writeGeometry(CallContext& context, float ratio, std::int32_t width,
                                   std::int32_t height) {
    if (!defined_)
        return;
    ratio_.setFloatValue(context, ratio);
    width_.setFloatValueInt(context, width);
    height_.setFloatValueInt(context, height);
}

} // namespace me
