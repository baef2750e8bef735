/*
 * Gathers what the host passed to one call into a record that later work reads. A command call
 * finds the service table in its input record, a callback derives it from its effect reference.
 * fromCommandEntry_ is false only for callbacks and later decides where the effect reference comes
 * from and whether an output flag may be raised. The setters store the host's pointers without
 * copying, so what they point to must outlive its use.
 */
#include "host/call_context.h"

namespace me {

abi::HostTable basicTableOfReference(void* effectRef) {
    if (!effectRef)
        return nullptr;
    void* environment = abi::load<void*>(effectRef, abi::effect_ref::kEnvironment);
    if (!environment)
        return nullptr;
    auto utility = abi::load<abi::HostTable>(environment, abi::environment::kUtilityTable);
    auto basicTable = abi::slotFunction<abi::slot::UtilityBasicTable>(utility);
    return basicTable ? basicTable() : nullptr;
}

// With inData_ and outData_ null, hostEffectRef gives null and raiseOutputFlag does nothing.
CallContext::CallContext() : services_(nullptr) {}

CallContext& CallContext::internal() {
    // Holds no host data, so a trace that still names it while the process exits reads nothing
    // from it; a plain static, so unloading the library frees it.
    static CallContext context;
    return context;
}

CallContext::CallContext(std::uint32_t command, void* inData, void* outData, void* params,
                         void* outputBuffer, void* extra)
    : kind_(command == abi::command::kRender ? kCommandRender : kCommand),
      services_(inData ? abi::load<abi::HostTable>(inData, abi::input::kBasicTable) : nullptr),
      command_(command), inData_(inData), outData_(outData), outputBuffer_(outputBuffer) {
    // The meaning of extra depends on the command, so it is filed under one accessor and the other
    // stays null. For other commands both are null, and only the parameter table receives it.
    if (command == abi::command::kParamChanged || command == abi::command::kChangedParamExtra)
        changedParamExtra_ = extra;
    else if (command == abi::command::kCustomUiEvent)
        eventExtra_ = extra;
    paramTable_.init(command, params, inData, extra);
}

// Any kind but kCallbackRender is stored as kCallback, so a callback's context cannot pass for a
// command. The table is looked up through the argument because the member effectRef_ is
// initialised after services_.
CallContext::CallContext(Kind kind, void* effectRef)
    : kind_(kind == kCallbackRender ? kCallbackRender : kCallback), fromCommandEntry_(false),
      services_(basicTableOfReference(effectRef)), effectRef_(effectRef) {}

// request_ is shared with setRenderArgs, so whichever setter runs last decides it.
void CallContext::setNextInputArgs(const void* request, std::int32_t* index, void* out) {
    request_ = request;
    queryIndex_ = index;
    dependencyOutput_ = out;
}

void CallContext::setRenderArgs(const void* request, void* const* inputs, std::uint64_t count,
                                void** outputFrame) {
    request_ = request;
    inputFrames_ = inputs;
    frameCount_ = count;
    outputFrame_ = outputFrame;
}

// The count is stored twice and set only here, which keeps the context and its table in agreement.
void CallContext::declareParamLayout(std::int32_t count) {
    declaredParamCount_ = count;
    paramTable_.setDeclaredCount(count);
}

// In a command call effectRef_ stays null, so effectRef() is no substitute for this lookup.
void* CallContext::hostEffectRef() const {
    if (fromCommandEntry_)
        return inData_ ? abi::load<void*>(inData_, abi::input::kEffectRef) : nullptr;
    return effectRef_;
}

void CallContext::setParamVersion(Version version) {
    paramVersion_ = version;
    versionSet_ = true;
}

void CallContext::raiseOutputFlag() {
    // The bit is ORed in, so flags already in the record survive. A callback has no output record
    // to write to.
    if (fromCommandEntry_ && outData_)
        abi::orFlags(outData_, abi::output::kFlags, abi::output::kFlagParamsChanged);
}

} // namespace me
