/*
 * Loads the node kind texts and property keys on the first call of texts() and hands the same
 * constant table to later callers. The function-local static makes that load happen once even when
 * threads race for it, and it keeps references and c_str() pointers into the table good until
 * static destruction.
 */
#include "host/layer/host_node_texts.h"

#include "messages/host_nodes.h"
#include "runtime/text/stored_message.h"

namespace me::node_text {

const Texts& texts() {
    static const Texts kTexts = [] {
        const auto load = [](StoredMessage message) { return loadStoredMessage(message, 0); };
        Texts t;
        // The position in this list decides the kind code a node gets, so moving an entry changes
        // how nodes are classified.
        t.kinds = {load(msg::kNodeKindClipEffect), load(msg::kNodeKindTrackItem),
                   load(msg::kNodeKindTrack),      load(msg::kNodeKindSequence),
                   load(msg::kNodeKindMedia),      load(msg::kNodeKindGroup),
                   load(msg::kNodeKindTransition)};
        t.layerIndexKey = load(msg::kNodeKeyLayerIndex);
        t.trackItemIndexKey = load(msg::kNodeKeyTrackItemIndex);
        t.startKey = load(msg::kNodeKeyStart);
        t.endKey = load(msg::kNodeKeyEnd);
        t.mediaStartKey = load(msg::kNodeKeyMediaStart);
        t.mediaEndKey = load(msg::kNodeKeyMediaEnd);
        t.inPointKey = load(msg::kNodeKeyInPoint);
        t.outPointKey = load(msg::kNodeKeyOutPoint);
        t.positionKey = load(msg::kNodeKeyPosition);
        t.effectTimeKey = load(msg::kNodeKeyEffectTime);
        t.timeRemapKey = load(msg::kNodeKeyTimeRemap);
        t.widthKey = load(msg::kNodeKeyWidth);
        t.heightKey = load(msg::kNodeKeyHeight);
        t.separator = load(msg::kTimecodeSeparator);
        // Indexed by the query kind, in the order of HostNodeAccess::CallKind: 0 command, 1
        // shared, 2 callback.
        t.queryKinds = {load(msg::kTimeQueryCommand), load(msg::kTimeQueryShared),
                        load(msg::kTimeQueryCallback)};
        return t;
    }();
    return kTexts;
}

} // namespace me::node_text
