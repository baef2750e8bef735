/*
 * Collects what a render needs to know of the host before its pixels are fetched: a callback's
 * shared facts are copied first, and the node access is then built on top of them.
 */
#include "effects/render/host_render_input.h"

#include "host/call_context.h"
#include "host/records/host_param_cache.h"

namespace me {

void HostRenderInput::fill(CallContext& context, bool oneMoreFrame) {
    // Set first, because fromCommandEntry() below reads it.
    callKind = context.fromCommandEntry() ? HostNodeAccess::kCommandRender
                                          : HostNodeAccess::kCallbackRender;
    shared.reset();
    reference.reset();
    if (!fromCommandEntry()) {
        // The facts are copied by value while the lock is held, so nothing here reads the shared
        // record after the guard ends.
        const ScopedLock guard = lockSharedReferences();
        if (const SharedReferenceData* data = sharedReferenceData(context.effectRef())) {
            const auto& time = data->time;
            const auto& node = data->nodeFacts;
            const NodeFacts facts{node.valid, node.width, node.height, node.kind};
            shared = HostSharedFacts{{time.result, time.position,
                                      std::uint8_t(time.nodeKind ? 1 : 0), time.start, time.length},
                                     facts};
            const auto& size = data->layerSize;
            reference =
                LayerReferenceFacts{{size.valid, size.width, size.height, size.pixelRatio}, facts};
        }
    }
    nodes.reset();
    nodes.emplace(context, oneMoreFrame, HostNodeAccess::CallKind(callKind),
                  shared ? &*shared : nullptr);
}

} // namespace me
