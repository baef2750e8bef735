#pragma once

// What a render reads of the host before its buffers: the kind of call, the host's node graph
// and the layer's geometry.

#include "host/layer/host_node_access.h"
#include "host/layer/layer_geometry.h"

#include <cstdint>
#include <optional>

namespace me {

class CallContext;

struct HostRenderInput {
    std::int32_t callKind = HostNodeAccess::kCommandRender;
    std::optional<HostNodeAccess> nodes;
    LayerGeometry geometry;
    // A callback's facts from its reference's shared record; empty in command-entry calls and
    // for a reference whose set-up never ran.
    std::optional<HostSharedFacts> shared;
    std::optional<LayerReferenceFacts> reference;

    bool fromCommandEntry() const { return callKind == HostNodeAccess::kCommandRender; }
    // The call kind, the shared facts of a callback and the node access of the call.
    void fill(CallContext& context, bool oneMoreFrame);
};

} // namespace me
