// The stand-in's node graph, time base and identity: what services 5, 9, 10, 18 and 19 answer
// until a test programs them otherwise.

#include "host_standin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace me::standin {

using namespace me::abi;

// Ids only count upwards and are not reused, so an id always means the same node.
std::uint32_t NodeGraph::add(GraphNode node) {
    const std::uint32_t id = nextId_++;
    nodes_.emplace(id, std::move(node));
    return id;
}

// The node's name is a copy of its kind. A node that needs a different name or flags can be built
// by hand and passed to add.
std::uint32_t NodeGraph::addNode(std::string kind, std::map<std::string, std::string> properties) {
    GraphNode node;
    // Copied before `kind` is moved from on the next line; the other way round the name could come
    // out empty.
    node.name = kind;
    node.kind = std::move(kind);
    node.properties = std::move(properties);
    return add(std::move(node));
}

// Both nodes must exist already, as at() throws for an unknown id. The order of the calls sets the
// indexes that NodeInput and NodeOutput use, and linking a pair twice lists it twice.
void NodeGraph::link(std::uint32_t node, std::uint32_t input) {
    nodes_.at(node).inputs.push_back(input);
    nodes_.at(input).outputs.push_back(node);
}

void NodeGraph::handOut(std::uint32_t id) {
    // Id 0 stands for no node and needs no release, so callers can pass a lookup's result here
    // without checking it.
    if (id == 0)
        return;
    ++outstanding_[id];
    ++handedOut_;
}

// Counts are kept per id: an id handed out twice needs two releases, and a third is counted as
// unknown.
bool NodeGraph::release(std::uint32_t id) {
    auto it = outstanding_.find(id);
    // An id stays in the map with a count of 0 after its last release, so being found is not
    // enough.
    if (it == outstanding_.end() || it->second == 0) {
        ++unknownReleases_;
        return false;
    }
    --it->second;
    ++releases_;
    return true;
}

// The copy comes from malloc because releaseText gives it back with free. The extra byte holds the
// terminator.
char* NodeGraph::handOutText(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    texts_.insert(copy);
    ++textsHandedOut_;
    return copy;
}

bool NodeGraph::releaseText(void* text) {
    // Nothing is erased for a pointer that was never handed out or has already come back, and such
    // a pointer is not freed.
    if (!texts_.erase(text)) {
        ++unknownReleases_;
        return false;
    }
    std::free(text);
    return true;
}

// Adds up the counts, not the ids: id 100 out twice and id 101 once make 3.
std::size_t NodeGraph::outstandingIds() const {
    std::size_t n = 0;
    for (const auto& [id, count] : outstanding_)
        n += std::size_t(count);
    return n;
}

// Frees the texts that were never released, so a test that checks for leftovers must ask before
// the graph goes.
NodeGraph::~NodeGraph() {
    for (void* text : texts_)
        std::free(text);
}

namespace {

// `size` must be at least 1, or `size - 1` wraps round. Longer text is cut to fit: with a size of
// 8, ten characters become seven and a terminator.
void copyBounded(char* out, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

// The functions read `graph` and `time` when they are called, so a test can change those facts
// later without programming anything again. Wherever an id is answered as a handle it also goes
// through handOut, and the caller then owes one release for it.
void Host::installGraphDefaults() {
    program<slot::NodeGraph>([this](u32, u32* out) -> i32 {
        *out = graph.graphHandle;
        // The graph handle shares its counter with the node ids, so it must differ from every node
        // id for the counts to mean anything.
        graph.handOut(graph.graphHandle);
        return 0;
    });
    program<slot::NodeReleaseGraph>(
        [this](u32 handle) -> i32 { return graph.release(handle) ? 0 : -1; });
    program<slot::NodeEntryCount>([this](u32, i32* count) -> i32 {
        *count = i32(graph.entries.size());
        return 0;
    });
    program<slot::NodeEntryName>([this](u32, u32 entry, void*, void*, void*, char* name) -> i32 {
        if (entry >= graph.entries.size())
            return result::kHostNotFound;
        copyBounded(name, slot::kNodeNameSize, graph.entries[entry].first);
        return 0;
    });
    program<slot::NodeEntryNode>([this](u32, const char* name, u32* node) -> i32 {
        // The first match wins when two entries have the same name.
        for (const auto& [entryName, id] : graph.entries)
            if (strncmp(entryName.c_str(), name, slot::kNodeNameSize) == 0) {
                *node = id;
                graph.handOut(id);
                return 0;
            }
        return result::kHostNotFound;
    });
    program<slot::NodeRelease>([this](u32 id) -> i32 { return graph.release(id) ? 0 : -1; });
    program<slot::NodeInfo>([this](u32 id, char* kind, char* name, u32* flags) -> i32 {
        if (!graph.contains(id))
            return result::kHostNotFound;
        const GraphNode& node = graph.node(id);
        copyBounded(kind, slot::kNodeKindSize, node.kind);
        copyBounded(name, slot::kNodeNameSize, node.name);
        *flags = node.flags;
        return 0;
    });
    program<slot::NodeInputCount>([this](u32 id, i32* count) -> i32 {
        if (!graph.contains(id))
            return result::kHostNotFound;
        *count = i32(graph.node(id).inputs.size());
        return 0;
    });
    program<slot::NodeInput>([this](u32 id, u32 index, void*, u32* input) -> i32 {
        // The id is tested first because node() throws for an unknown one.
        if (!graph.contains(id) || index >= graph.node(id).inputs.size())
            return result::kHostNotFound;
        *input = graph.node(id).inputs[index];
        // This is a new handle even if the caller already holds the same node, so it needs a
        // release of its own.
        graph.handOut(*input);
        return 0;
    });
    program<slot::NodeOutputCount>([this](u32 id, i32* count) -> i32 {
        if (!graph.contains(id))
            return result::kHostNotFound;
        *count = i32(graph.node(id).outputs.size());
        return 0;
    });
    program<slot::NodeOutput>([this](u32 id, u32 index, u32* output) -> i32 {
        if (!graph.contains(id) || index >= graph.node(id).outputs.size())
            return result::kHostNotFound;
        *output = graph.node(id).outputs[index];
        graph.handOut(*output);
        return 0;
    });
    program<slot::NodeProperty>([this](u32 id, const char* key, char** text) -> i32 {
        *text = nullptr;
        // An unknown node and a missing key give different results, and in both cases the text is
        // already null. An empty property is a success and still hands out a block to release.
        if (!graph.contains(id))
            return result::kHostNotFound;
        const auto& properties = graph.node(id).properties;
        auto it = properties.find(key);
        if (it == properties.end())
            return result::kHostNoValue;
        *text = graph.handOutText(it->second);
        return 0;
    });
    program<slot::NodeAtTime>([this](u32, u64 time, void*, u32* node) -> i32 {
        // Every time asked for is recorded, found or not. The lookup is exact: a time one tick
        // away from a listed one gets atAnyTime.
        graph.timesAsked.push_back(time);
        auto it = graph.atTime.find(time);
        *node = it == graph.atTime.end() ? graph.atAnyTime : it->second;
        graph.handOut(*node);
        return 0;
    });
    program<slot::SourceRect>([this](u32, i32* rect, i32* num, i32* den, void*, void*) -> i32 {
        // With no rectangle set, the caller's outputs are left untouched.
        if (!time.sourceRect)
            return result::kHostNoValue;
        const TimeFacts::Rect& r = *time.sourceRect;
        rect[0] = r.left;
        rect[1] = r.top;
        rect[2] = r.right;
        rect[3] = r.bottom;
        *num = r.num;
        *den = r.den;
        return 0;
    });

    program<slot::LayerIndex>([this](void*, i32* index) -> i32 {
        *index = time.layerIndex;
        return 0;
    });
    program<slot::LayerTimeFactor>([this](void*, double* factor) -> i32 {
        *factor = time.timeFactor;
        return 0;
    });
    program<slot::LayerTimeOffset>([this](void*, i32* offset) -> i32 {
        *offset = time.timeOffset;
        return 0;
    });
    program<slot::EffectHostId>([this](void*, u32* id) -> i32 {
        *id = time.hostId;
        return 0;
    });
    program<slot::TickRate>([this](i64* rate) -> i32 {
        *rate = time.tickRate;
        return 0;
    });
    // The handle is a plain number in a pointer's clothing. It can be passed on and compared but
    // must not be dereferenced.
    program<slot::NodeTimeHandle>([this](u32, void** handle) -> i32 {
        *handle = reinterpret_cast<void*>(time.timeHandle);
        return 0;
    });
    program<slot::ColourSpaceHandle>([this](void* handle, void** second) -> i32 {
        // Only the handle that NodeTimeHandle gives is accepted, and ColourSpaceQuery in turn
        // accepts only the one given here, so a caller has to follow the chain in order.
        if (handle != reinterpret_cast<void*>(time.timeHandle))
            return -1;
        *second = reinterpret_cast<void*>(time.colourSpace);
        return 0;
    });
    program<slot::ColourSpaceQuery>([this](void* second, void* request) -> i32 {
        if (second != reinterpret_cast<void*>(time.colourSpace) || !request)
            return -1;
        // Only the value field is written; the rest of the request stays as the caller filled it.
        abi::store<i32>(request, slot::kColourRequestValue, time.colourValue);
        return 0;
    });
    // The node id is ignored, so all nodes share one position.
    program<slot::NodePosition>([this](u32, u64* ticks) -> i32 {
        *ticks = time.nodePosition;
        return 0;
    });
}

} // namespace me::standin
