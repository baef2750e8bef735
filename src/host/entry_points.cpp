// The two exported entries of the plug-in and the five callbacks they hand out. No exception
// crosses them: anything thrown is reported (11001) and answered with the entry's failure code.

#include "host/call_context.h"
#include "host/dispatch.h"
#include "host/host_report.h"
#include "host/host_translator.h"
#include "host/plugin_state.h"

#define ME_EXPORT extern "C" __attribute__((visibility("default")))

namespace me {

namespace {

constexpr int kExceptionLine = 1;

// Result is deduced from the failure value alone, and what body returns is converted to it.
// Lambdas whose return statements differ in type must therefore spell out their return type.
template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) {
    try {
        return body();
    } catch (...) {
        // Reporting can throw as well; the inner catch drops that exception so that the failure
        // code still reaches the host.
        try {
            reportError(11001, kNoDetail, kModulePlugin, kExceptionLine);
        } catch (...) {
        }
        return failure;
    }
}

std::uint32_t callbackGpuSetup(void* ref) {
    return guarded(abi::result::kCallbackFailed, [&] {
        CallContext context(false, ref);
        return onGpuSetup(context);
    });
}

std::uint32_t callbackGpuDispose(void* ref) {
    // The failure value equals the success value, so the host gets 0 even when disposal throws;
    // the report is the only trace of it.
    return guarded(0u, [&] {
        CallContext context(false, ref);
        onGpuDispose(context);
        return 0u;
    });
}

std::uint32_t callbackNextInput(void* ref, const void* request, std::int32_t* index, void* out) {
    return guarded(abi::result::kCallbackFailed, [&]() -> std::uint32_t {
        // Without active plug-in state the call ends with 0 before ref is read or a context is
        // built.
        if (!PluginState::isActive())
            return 0;
        // Comes before the context, so whatever the context's construction does already runs with
        // this host's translator installed.
        installHostTranslator(basicTableOfReference(ref));
        CallContext context(false, ref);
        context.setNextInputArgs(request, index, out);
        return onNextInput(context);
    });
}

std::uint32_t callbackNoop() {
    return 0;
}

std::uint32_t callbackRender(void* ref, const void* request, void* const* inputs,
                             std::uint64_t count, void** outputFrame) {
    return guarded(abi::result::kRenderFailed, [&]() -> std::uint32_t {
        // Inactive state gives kCallbackFailed here, while an exception gives kRenderFailed, so
        // the two cases stay distinct to the host.
        if (!PluginState::isActive())
            return abi::result::kCallbackFailed;
        installHostTranslator(basicTableOfReference(ref));
        CallContext context(true, ref);
        context.setRenderArgs(request, inputs, count, outputFrame);
        return onCallbackRender(context);
    });
}

} // namespace

} // namespace me

ME_EXPORT std::int32_t commandEntry(std::uint32_t command, void* inData, void* outData,
                                    void* params, void* outputBuffer, void* extra) {
    using namespace me;
    return guarded(abi::result::kCommandFailed, [&] {
        // A null input record yields a null table; loading the field regardless would read from
        // address 384.
        installHostTranslator(inData ? abi::load<abi::HostTable>(inData, abi::input::kBasicTable)
                                     : nullptr);
        CallContext context(command, inData, outData, params, outputBuffer, extra);
        return dispatchCommand(command, context);
    });
}

ME_EXPORT std::int32_t getCallbackTable(std::uint32_t, void*, std::int32_t startup, void*,
                                        me::abi::HostFn* table, void* info) {
    using namespace me;
    // A call with startup 0 leaves both table and info untouched and still returns 0.
    if (startup == 0 || !table)
        return 0;
    // The slot order is the contract with the host, which knows the callbacks only by index. The
    // cast erases each signature, so the compiler cannot catch a swapped or mistyped entry.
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
