#pragma once

#include "host/layer/layer_geometry.h"
#include "params/float_param.h"
#include "params/layer_input_param.h"
#include "params/param_kinds.h"

namespace me {

// The effect's layer width, height and pixel ratio: the layer's size when the host reports
// none, and a mirror of the host's size when it does. With them a checkbox and, for effects that
// take a layer from the host, the layer input.
class GeometryParams final : public LayerGeometryParams {
public:
    void define(ParamDef* parent, bool withLayerInput);
    bool defined() const { return defined_; }

    std::optional<Values> geometryValues(CallContext& context) override;
    void writeGeometry(CallContext& context, float ratio, std::int32_t width,
                       std::int32_t height) override;

    CheckboxParam& checkbox() { return checkbox_; }
    FloatParam& width() { return width_; }
    FloatParam& height() { return height_; }
    FloatParam& ratio() { return ratio_; }
    // Null unless defined.
    const LayerInputParam* layerInput() const { return hasLayerInput_ ? &layerInput_ : nullptr; }

private:
    CheckboxParam checkbox_;
    FloatParam width_;
    FloatParam height_;
    FloatParam ratio_;
    LayerInputParam layerInput_;
    bool defined_ = false;
    bool hasLayerInput_ = false;
};

} // namespace me
