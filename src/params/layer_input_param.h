#pragma once

#include "params/param_def.h"

#include <string_view>

namespace me {

// The parameter that makes the host deliver a layer as an input of the effect (host type 0).
// One host application is also told of it through its layer-input service.
class LayerInputParam final : public ParamDef {
public:
    LayerInputParam() = default;
    // optional: the host may leave the layer out (the record's option field is -1).
    void init(ParamDef* parent, const ParamKey& keyTemplate, std::string_view name, bool optional);
    // The effect's own layer input, with the stored name.
    void create(ParamDef* parent, const ParamKey& keyTemplate);

    bool isOptional() const { return optional_; }

    // Registers the key and appends the record.
    void addRecord(CallContext& context);
    void addToHost(CallContext& context) override;

private:
    bool optional_ = false;
};

} // namespace me
