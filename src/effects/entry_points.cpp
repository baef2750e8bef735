// The two exported entries of the plug-in and the five callbacks they hand out. Each entry runs
// its work inside runTraced, which reports what the work throws (11001); no exception crosses
// an entry, and a call whose work threw is answered with the entry's failure code.

#include "effects/dispatch.h"
#include "host/call_context.h"
#include "host/host_translator.h"
#include "host/plugin_state.h"
#include "runtime/trace/traced_call.h"

#include <exception>

#define ME_EXPORT extern "C" __attribute__((visibility("default")))

namespace me {

namespace {

// What throws outside the traced work (building the context, installing the translator) is
// reported as a traced call reports what its work throws.
template <typename Result, typename Body>
Result barrier(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        runTraced(nullptr, [&] { std::rethrow_exception(thrown); });
        return failure;
    }
}

// Runs an entry's work traced for the call; the result stays `failure` when the work throws.
template <typename Result, typename Work>
Result traced(CallContext& context, Result failure, Work&& work) {
    Result result = failure;
    runTraced(&context, [&] { result = work(); });
    return result;
}

std::uint32_t callbackGpuSetup(void* ref) {
    return barrier(abi::result::kCallbackFailed, [&] {
        CallContext context(CallContext::kCallback, ref);
        return traced(context, abi::result::kCallbackFailed, [&] { return onGpuSetup(context); });
    });
}

std::uint32_t callbackGpuDispose(void* ref) {
    return barrier(0u, [&] {
        CallContext context(CallContext::kCallback, ref);
        runTraced(&context, [&] { onGpuDispose(context); });
        return 0u;
    });
}

std::uint32_t callbackNextInput(void* ref, const void* request, std::int32_t* index, void* out) {
    return barrier(abi::result::kCallbackFailed, [&]() -> std::uint32_t {
        if (!PluginState::isActive())
            return 0;
        installHostTranslator(basicTableOfReference(ref));
        CallContext context(CallContext::kCallback, ref);
        context.setNextInputArgs(request, index, out);
        return traced(context, abi::result::kCallbackFailed, [&] { return onNextInput(context); });
    });
}

std::uint32_t callbackNoop() {
    return 0;
}

std::uint32_t callbackRender(void* ref, const void* request, void* const* inputs,
                             std::uint64_t count, void** outputFrame) {
    return barrier(abi::result::kRenderFailed, [&]() -> std::uint32_t {
        if (!PluginState::isActive())
            return abi::result::kCallbackFailed;
        installHostTranslator(basicTableOfReference(ref));
        CallContext context(CallContext::kCallbackRender, ref);
        context.setRenderArgs(request, inputs, count, outputFrame);
        return traced(context, abi::result::kRenderFailed,
                      [&] { return onCallbackRender(context); });
    });
}

} // namespace

} // namespace me

ME_EXPORT std::int32_t commandEntry(std::uint32_t command, void* inData, void* outData,
                                    void* params, void* outputBuffer, void* extra) {
    using namespace me;
    return barrier(abi::result::kCommandFailed, [&] {
        installHostTranslator(inData ? abi::load<abi::HostTable>(inData, abi::input::kBasicTable)
                                     : nullptr);
        CallContext context(command, inData, outData, params, outputBuffer, extra);
        return traced(context, abi::result::kCommandFailed,
                      [&] { return dispatchCommand(command, context); });
    });
}

ME_EXPORT std::int32_t getCallbackTable(std::uint32_t, void*, std::int32_t startup, void*,
                                        me::abi::HostFn* table, void* info) {
    using namespace me;
    if (startup == 0 || !table)
        return 0;
    table[0] = reinterpret_cast<abi::HostFn>(&callbackGpuSetup);
    table[1] = reinterpret_cast<abi::HostFn>(&callbackGpuDispose);
    table[2] = reinterpret_cast<abi::HostFn>(&callbackNextInput);
    table[3] = reinterpret_cast<abi::HostFn>(&callbackNoop);
    table[4] = reinterpret_cast<abi::HostFn>(&callbackRender);
    if (info) {
        abi::store<std::uint32_t>(info, 0, abi::callback_info::kVersion);
        std::memset(static_cast<unsigned char*>(info) + 4, 0, abi::callback_info::kSize - 4);
    }
    return 0;
}
