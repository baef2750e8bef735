#pragma once

#include "host/layer/layer_geometry.h"
#include "params/float_param.h"

namespace me {

// The effect's layer width, height and pixel ratio: the layer's size when the host reports
// none, and a mirror of the host's size when it does.
class GeometryParams final : public LayerGeometryParams {
public:
    void define(ParamDef* parent);
    bool defined() const { return defined_; }

    std::optional<Values> geometryValues(CallContext& context) override;
    void writeGeometry(CallContext& context, float ratio, std::int32_t width,
                       std::int32_t height) override;

    FloatParam& width() { return width_; }
    FloatParam& height() { return height_; }
    FloatParam& ratio() { return ratio_; }

private:
    FloatParam width_;
    FloatParam height_;
    FloatParam ratio_;
    bool defined_ = false;
};

} // namespace me
