#include "effects/geometry_params.h"

#include "host/call_context.h"
#include "messages/params.h"
#include "runtime/text/localized_text.h"

namespace me {
namespace {

// Indexes after the drawn control's, which the host keeps for good.
constexpr std::int32_t kWidthIndex = 8023;
constexpr std::int32_t kHeightIndex = 8024;
constexpr std::int32_t kRatioIndex = 8025;
constexpr float kLargestSide = 32768.0f;

} // namespace

void GeometryParams::define(ParamDef* parent) {
    static const std::string kWidthName = LocalizedText(msg::kLayerWidthName).text();
    static const std::string kHeightName = LocalizedText(msg::kLayerHeightName).text();
    static const std::string kRatioName = LocalizedText(msg::kPixelRatioName).text();
    width_.init(parent, ParamKey(kWidthIndex, kWidthName.c_str(), 0), kWidthName, 0.0f,
                kLargestSide, 1920.0f, 1, 0);
    height_.init(parent, ParamKey(kHeightIndex, kHeightName.c_str(), 0), kHeightName, 0.0f,
                 kLargestSide, 1080.0f, 1, 0);
    ratio_.init(parent, ParamKey(kRatioIndex, kRatioName.c_str(), 0), kRatioName, 0.0f, 10.0f, 1.0f,
                3, 0);
    defined_ = true;
}

std::optional<LayerGeometryParams::Values> GeometryParams::geometryValues(CallContext& context) {
    if (!defined_)
        return std::nullopt;
    return Values{width_.floatValue(context), height_.floatValue(context),
                  ratio_.floatValue(context)};
}

void GeometryParams::writeGeometry(CallContext& context, float ratio, std::int32_t width,
                                   std::int32_t height) {
    if (!defined_)
        return;
    ratio_.setFloatValue(context, ratio);
    width_.setFloatValueInt(context, width);
    height_.setFloatValueInt(context, height);
}

} // namespace me
