#include "host/layer/shared_reference.h"

#include "host/call_context.h"
#include "host/layer/host_node_access.h"
#include "host/layer/host_time_access.h"
#include "host/records/host_param_cache.h"

namespace me {

void buildSharedReference(CallContext& context, bool timeMode) {
    // Every next-input call of every reference takes this lock; the host calls below run under
    // it so a record is loaded once.
    const ScopedLock guard = lockSharedReferences();
    SharedReferenceData* shared = sharedReferenceData(context.effectRef());
    if (shared == nullptr || shared->loaded)
        return;
    HostNodeAccess nodes(context, false, HostNodeAccess::kLoadShared);
    shared->values.load(context, nullptr, true);

    HostTimeInfo time;
    HostTimeAccess::loadShared(context, nodes, timeMode, time);
    shared->time = {time.resultWord, time.nodePosition, time.nodeKindFlag != 0, time.start,
                    time.length};

    SourceRect size;
    if (querySourceRectCallback(context, size))
        shared->layerSize = {size.valid, size.width, size.height, size.ratio};
    NodeFacts facts;
    if (layerSizeOf(nodes, false, facts))
        shared->nodeFacts = {facts.valid, facts.width, facts.height, facts.nodeKindFlag};
    shared->loaded = true;
    nodes.releaseAll();
}

} // namespace me
