#pragma once

// Contexts of host calls over the host stand-in's records, built as the entries build them.
// Contexts cannot move, so they come on the heap.

#include "host/call_context.h"
#include "host_standin.h"

#include <cstdint>
#include <memory>

namespace me::test {

// What a command-entry call carries besides its command and the host's input and output records.
struct CommandArgs {
    void* params = nullptr; // the host's parameter array
    void* extra = nullptr;  // the command's sixth argument
};

inline std::unique_ptr<CallContext> commandContext(standin::Host& host, std::uint32_t command,
                                                   CommandArgs args = {}) {
    return std::make_unique<CallContext>(command, host.inputRecord().data(),
                                         host.outputRecord().data(), args.params, nullptr,
                                         args.extra);
}

// A callback call (not a render) on the host's effect reference.
inline std::unique_ptr<CallContext> callbackContext(standin::Host& host) {
    return std::make_unique<CallContext>(CallContext::kCallback, host.effectReference().data());
}

// A render callback on the host's effect reference, with the host's render request, which
// `request` keeps for the context's life.
inline std::unique_ptr<CallContext> callbackRenderContext(standin::Host& host,
                                                          standin::ByteRecord& request) {
    request = host.renderRequestRecord();
    auto context =
        std::make_unique<CallContext>(CallContext::kCallbackRender, host.effectReference().data());
    context->setRenderArgs(request.data(), nullptr, 0, nullptr);
    return context;
}

// The same calls with the parameter layout declared as long as the host's records, as the
// effect declares it at parameter set-up; the command reads the host's parameter array.
inline std::unique_ptr<CallContext> paramCommandContext(standin::Host& host, std::uint32_t command,
                                                        void* extra = nullptr) {
    auto context = commandContext(host, command, {.params = host.paramArray(), .extra = extra});
    context->declareParamLayout(std::int32_t(host.params().size()));
    return context;
}
inline std::unique_ptr<CallContext> paramCallbackContext(standin::Host& host) {
    auto context = callbackContext(host);
    context->declareParamLayout(std::int32_t(host.params().size()));
    return context;
}

} // namespace me::test
