#pragma once

// Per-call access to the host's node graph: finds the node that stands for the effect in the
// graph of the current render, walks inputs and outputs, reads node properties, and releases
// every node id and host text it obtained.

#include "host/host_abi.h"
#include "host/layer/host_time_types.h"
#include "host/service_registry.h"
#include "runtime/errors/error_ids.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace me {

class CallContext;
class TraceScope;

// One node as a walk sees it. A new item has no node and kind 10.
struct HostNodeItem {
    std::uint32_t id = 0;
    bool valid = false;
    std::int32_t kind = 10;
    std::int32_t index = 0;
    std::uint32_t flags = 0;
    std::int32_t nameHash = 0;
};

// The node being visited, then the nodes through which the walk reached it, nearest first.
using NodePath = std::array<HostNodeItem, 4>;

struct HostNodeText {
    bool ok = false;    // no error was left: read, or a tolerated absence
    bool found = false; // a text exists
    const char* text = nullptr;
};

// The kind code of a node's kind text.
std::int32_t nodeKindOf(std::string_view kindText, bool parentIsKind3);
// The framework string's 32-bit hash of a name: h = 31 h + c over its code points.
std::int32_t nodeNameHash(std::string_view name);

class HostNodeAccess {
public:
    enum CallKind : std::int32_t { kCommandRender = 0, kLoadShared = 1, kCallbackRender = 2 };

    // `shared` is the reference's shared record, copied under its lock, or null.
    HostNodeAccess(CallContext& context, bool oneMoreFrame, CallKind kind,
                   const HostSharedFacts* shared = nullptr);
    ~HostNodeAccess();
    HostNodeAccess(const HostNodeAccess&) = delete;
    HostNodeAccess& operator=(const HostNodeAccess&) = delete;

    bool valid() const { return valid_; }
    bool oneMoreFrame() const { return oneMoreFrame_; }
    const HostNodeItem& effectNode() const { return effectNode_; }
    const HostNodeItem& secondNode() const { return secondNode_; }
    const HostNodeItem& thirdNode() const { return thirdNode_; }
    std::uint8_t searchKind() const { return searchKind_; }
    std::uint32_t effectRef() const { return effectRef_; }
    std::int32_t layerIndex() const { return layerIndex_; }
    double frameDuration() const { return frameDuration_; }
    std::int64_t tickRate() const { return tickRate_; }
    CallContext& context() const { return context_; }

    // Reads a property text; `detail` 0 lets the host's "no such value" pass unreported.
    HostNodeText nodeProperty(std::uint32_t id, const char* key, std::uint32_t detail);
    // The layer-index property as an integer; false (and 0) when there is no text.
    bool nodeIntProperty(std::uint32_t id, std::int32_t& out, std::uint32_t detail);
    bool nodeInfo(HostNodeItem& item, bool parentIsKind3);
    // Every input (output) of a node; each valid id is kept until releaseAll.
    std::vector<HostNodeItem> inputs(const HostNodeItem& node) {
        return neighbours(Side::kInputs, node);
    }
    std::vector<HostNodeItem> outputs(const HostNodeItem& node) {
        return neighbours(Side::kOutputs, node);
    }
    void releaseAll();

private:
    struct Search;
    enum class Side { kInputs, kOutputs };
    bool findEffectNode();
    bool readIdentity();
    bool candidateTimes(std::int64_t (&times)[4]);
    bool findAtTime(std::uint32_t graph, std::uint64_t time, Search& search);
    // Walks below a node that a call handed out, then applies the release rule to it.
    bool searchBelow(NodeCallResult result, HostHandle handle, Search& search);
    bool findFallback(std::uint32_t graph, std::int32_t entries, Search& search);
    bool visit(const NodePath& path, Search& search, int depth);
    bool searchMatch(const HostNodeItem& node);
    bool searchNeighbours(const NodePath& path, Search& search, int depth);
    bool findAmong(Side side, const NodePath& path, Search& search, int depth);
    bool findInChain(const HostNodeItem& node, bool forward, HostNodeItem& out, Search& search,
                     int depth);
    void findFurtherNodes(const NodePath& path);
    const std::string& indexKey() const;
    std::vector<HostNodeItem> neighbours(Side side, const HostNodeItem& node);
    bool neighbourAt(Side side, const HostNodeItem& node, std::int32_t index, HostNodeItem& item);
    std::int32_t neighbourCount(Side side, const HostNodeItem& node, SourceLine line,
                                TraceScope& scope);
    void applyReleaseRule(HostNodeItem& item, bool keep);
    void releaseNode(std::uint32_t id);

    CallContext& context_;
    bool oneMoreFrame_;
    bool notOneMoreFrame_;
    abi::HostTable nodes_ = nullptr;  // 5
    abi::HostTable memory_ = nullptr; // 10
    abi::HostTable info_ = nullptr;   // 9
    abi::HostTable time_ = nullptr;   // 18
    std::int32_t layerIndex_ = 0;
    bool valid_ = false;
    HostNodeItem effectNode_;
    HostNodeItem secondNode_;
    HostNodeItem thirdNode_;
    std::uint8_t searchKind_ = 0;
    std::uint32_t effectRef_ = 0;
    double frameDuration_ = 0.0;
    std::int64_t tickRate_ = 0;
    std::vector<std::uint32_t> idsToRelease_;
    std::vector<const char*> textsToRelease_;
};

} // namespace me
