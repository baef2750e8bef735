/*
 * Adds a layer input to the host's parameter list and, for one host application, announces it by
 * its index through a service.
 */
#include "params/layer_input_param.h"

#include "host/call_context.h"
#include "messages/host.h"
#include "runtime/text/localized_text.h"

namespace me {

void LayerInputParam::init(ParamDef* parent, const ParamKey& keyTemplate, std::string_view name,
                           bool optional) {
    ParamDef::init(keyTemplate, param_kind::kLayerInput, param_flag::kAnimatable, name, parent);
    optional_ = optional;
}

void LayerInputParam::create(ParamDef* parent, const ParamKey& keyTemplate) {
    init(parent, keyTemplate, LocalizedText(msg::kLayerInputName).text(), false);
}

void LayerInputParam::addRecord(CallContext& context) {
    // Qualified because this class's own addRecord hides the base method.
    HostParamRecord& record = ParamDef::addRecord(context, abi::param::kTypeLayer, key());
    record.set<std::int32_t>(abi::param::kLayerOption, optional_ ? -1 : 0);
}

void LayerInputParam::addToHost(CallContext& context) {
    // Comes first: it registers the key, without which hostIndex() below would be -1.
    addRecord(context);
    void* in = context.inData();
    if (!in || abi::load<std::uint32_t>(in, abi::input::kAppCode) != abi::app::kPrMr)
        return;
    // The service is optional; without it the record alone stands.
    if (auto announce = serviceFunction<abi::slot::AnnounceLayerInput>(
            context.services().get(abi::service::kLayerInput)))
        announce(abi::load<void*>(in, abi::input::kEffectRef), hostIndex());
}

} // namespace me
