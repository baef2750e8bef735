/*
 * Finds the node of the running effect in the host's node graph, with up to two further nodes near
 * it, and reads neighbours, node facts and text properties on request. Construction either takes
 * the node id from the effect reference or searches: it reads the effect's identity, walks from
 * the nodes at some candidate times, then from the graph's named entries. The walk recurses
 * through neighbours under a shared visited set and a budget of host requests. Node handles and
 * texts that outlive a step are queued and given back on destruction, so results are usable only
 * while the object lives.
 */
#include "host/layer/host_node_access.h"

#include "host/call_context.h"
#include "host/layer/host_constants.h"
#include "host/layer/host_node_texts.h"
#include "host/layer/host_time_access.h"
#include "runtime/errors/error_codes.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace me {
namespace {

constexpr SourceLine kLayerIndexLine{523};
constexpr SourceLine kEffectRefLine{524};
constexpr SourceLine kTimeOffsetLine{637};
constexpr SourceLine kGraphLine{706};
constexpr SourceLine kEntryCountLine{708};
constexpr SourceLine kNodeAtTimeLine{757};
constexpr SourceLine kEntryNameLine{795};
constexpr SourceLine kEntryNodeLine{802};
constexpr SourceLine kSearchInputCountLine{840};
constexpr SourceLine kSearchOutputCountLine{863};
constexpr SourceLine kInputsCountLine{265};
constexpr SourceLine kOutputsCountLine{290};
constexpr SourceLine kChainInputCountLine{989};
constexpr SourceLine kInputLine{557};
constexpr SourceLine kOutputLine{574};
constexpr SourceLine kNodeInfoLine{429};
constexpr SourceLine kPropertyLine{390};
constexpr SourceLine kPropertyNoTextLine{388};

const ToleratedCodes kTolerated{abi::result::kHostNoValue, abi::result::kHostNotFound};

// Property texts are host strings of unknown length; numbers never need more than this.
constexpr std::size_t kNumberTextLimit = 64;

std::int32_t parseIndex(const char* text) {
    // The host's text is read up to 64 bytes without relying on a terminator. Text that starts
    // with no number gives 0, "12abc" gives 12, and the clamp matters where long is 64 bits wide.
    const std::string digits(text, strnlen(text, kNumberTextLimit));
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    return std::int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

std::int32_t nodeKindOf(std::string_view kindText, bool parentIsKind3) {
    // The codes pair up by position with the kind texts, so that list must keep this order and
    // hold at most seven. The sixth text gives 8, or 9 when the parent is of kind 3; an unknown
    // text gives 10.
    static constexpr std::int32_t kCodes[] = {5, 6, 3, 2, 7, 8, 4};
    const auto& kinds = node_text::texts().kinds;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kindText == kinds[i])
            return kCodes[i] == 8 && parentIsKind3 ? 9 : kCodes[i];
    return 10;
}

std::int32_t nodeNameHash(std::string_view name) {
    // UTF-8 decoded to code points; a byte that starts no valid sequence counts as itself.
    std::uint32_t h = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    while (p < end) {
        std::uint32_t c = *p;
        // The lead byte sets how many continuation bytes must follow: 0xC3 asks for one, 0xE2 for
        // two, 0xF0 for three.
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The length test comes before the check of the following bytes, which therefore stays
        // inside the text.
        if (c >= 0xF8 || end - p <= extra ||
            !std::all_of(p + 1, p + 1 + extra, [](unsigned char b) { return (b & 0xC0) == 0x80; }))
            extra = 0;
        if (extra > 0) {
            // Strips the length bits of the lead byte. For C3 A9 the mask is 0x1F, leaving 3, and
            // 3 << 6 | 0x29 gives 0xE9.
            c &= 0x3Fu >> extra;
            for (int i = 1; i <= extra; ++i)
                c = c << 6 | (p[i] & 0x3Fu);
        }
        p += 1 + extra;
        h = 31 * h + c;
    }
    return std::int32_t(h);
}

// The bounds of one search: nodes already visited (a cycle or a shared input is walked once)
// and the nodes it may still ask the host for, whatever the host answers.
struct HostNodeAccess::Search {
    std::unordered_set<std::uint32_t> visited;
    int asksLeft = host::kMaxSearchVisits;

    // False once the budget is spent.
    bool spend() {
        if (asksLeft <= 0)
            return false;
        --asksLeft;
        return true;
    }
    // False when the node was seen before.
    bool enter(std::uint32_t id) { return visited.insert(id).second; }
};

HostNodeAccess::HostNodeAccess(CallContext& context, bool oneMoreFrame, CallKind kind,
                               const HostSharedFacts* shared)
    : context_(context), oneMoreFrame_(oneMoreFrame), notOneMoreFrame_(!oneMoreFrame) {
    // The search is skipped when the id can be read from the effect reference: with oneMoreFrame_
    // for kinds other than kCommandRender, otherwise only for kCallbackRender whose shared facts
    // hold queried times and a valid node.
    const bool direct = (oneMoreFrame_ && kind != kCommandRender) ||
                        (notOneMoreFrame_ && kind == kCallbackRender && shared &&
                         shared->time.resultWord == HostTimeInfo::kQueried && shared->node.valid);
    ServiceRegistry& services = context.services();
    nodes_ = services.get(abi::service::kNodes);
    memory_ = services.get(abi::service::kMemory);
    info_ = services.get(abi::service::kEffectInfo);
    time_ = services.get(abi::service::kTimeBase);
    if (!nodes_ || !memory_ || !info_ || !time_)
        return;
    // Fills frameDuration_ and tickRate_, which candidateTimes needs to convert frame times.
    if (kind != kLoadShared) {
        double frameRate = 0;
        if (!HostTimeAccess::tickRate(time_, context, frameRate, frameDuration_, tickRate_))
            return;
    }
    if (direct) {
        void* ref = context.effectRef();
        if (!ref)
            return;
        effectRef_ = abi::load<std::uint32_t>(ref, abi::effect_ref::kHostId);
        effectNode_.id = abi::load<std::uint32_t>(ref, abi::effect_ref::kNodeId);
        // The id was read from memory, not handed out by a node call, so it is not queued for
        // release. valid_ stays true even if the node's facts cannot be read; its kind is then 0.
        valid_ = true;
        nodeInfo(effectNode_, false);
        return;
    }
    findEffectNode();
}

HostNodeAccess::~HostNodeAccess() {
    releaseAll();
}

// Fills layerIndex_ and effectRef_, the two values the search works with: effectRef_ picks the
// graph and layerIndex_ decides a match. A command asks the info service; a callback reads the
// effect reference and parses the index from a node property.
bool HostNodeAccess::readIdentity() {
    TraceScope scope("ANTI");
    if (context_.fromCommandEntry()) {
        void* ref = context_.hostEffectRef();
        auto index = serviceFunction<abi::slot::LayerIndex>(info_);
        auto hostId = serviceFunction<abi::slot::EffectHostId>(info_);
        return currentErrorContext().isClear() && index && hostId &&
               checkHostResult(index(ref, &layerIndex_), kLayerIndexLine, scope) &&
               checkHostResult(hostId(ref, &effectRef_), kEffectRefLine, scope);
    }
    void* ref = context_.effectRef();
    if (!ref)
        return false;
    effectRef_ = abi::load<std::uint32_t>(ref, abi::effect_ref::kHostId);
    const auto node = abi::load<std::uint32_t>(ref, abi::effect_ref::kNodeId);
    // Any failure counts here, the host's "no such value" included.
    const HostNodeText text = nodeProperty(node, indexKey().c_str(), 3);
    layerIndex_ = text.found ? parseIndex(text.text) : 0;
    return text.ok;
}

// Fills the start times in the order they are tried, with -1 ending the list. A callback has just
// the request's time. For a command with time 10, step 1, offset 5, scale 25, tick rate 1000 and
// frame duration 40, h is 200 and c is 400, giving 600, 640, 200 and 240.
bool HostNodeAccess::candidateTimes(std::int64_t (&times)[4]) {
    std::fill(std::begin(times), std::end(times), -1);
    if (!context_.fromCommandEntry()) {
        const void* request = context_.request();
        if (!request)
            return false;
        times[0] = abi::load<std::int64_t>(request, abi::next_input::kRequestTime);
        return true;
    }
    TraceScope scope("ANSM");
    if (notOneMoreFrame_) {
        std::uint8_t unchanged = 0;
        // Without an unchanged-time answer no times are offered and the caller goes on to the
        // named entries.
        if (!HostTimeAccess::layerTimeTest(info_, context_, nullptr, unchanged) || unchanged != 1)
            return false;
    }
    std::int32_t offset = 0;
    auto readOffset = serviceFunction<abi::slot::LayerTimeOffset>(info_);
    if (!currentErrorContext().isClear() || !readOffset ||
        !checkHostResult(readOffset(context_.hostEffectRef(), &offset), kTimeOffsetLine, scope))
        return false;
    const void* in = context_.inData();
    const double scale = abi::load<std::uint32_t>(in, abi::input::kTimeScale);
    if (scale == 0)
        return false;
    const double rate = double(tickRate_);
    const auto step = abi::load<std::int32_t>(in, abi::input::kTimeStep);
    // The product is the host's 32-bit value: it wraps rather than overflowing.
    const auto offsetTime = std::int32_t(std::uint32_t(offset) * std::uint32_t(step));
    std::int64_t h = 0, c = 0, d = 0;
    if (!host::truncateToInt64(double(offsetTime) / scale * rate, h) ||
        !host::truncateToInt64(abi::load<std::int32_t>(in, abi::input::kTime) / scale * rate, c) ||
        !host::truncateToInt64(frameDuration_, d))
        return false;
    const auto add = [](std::int64_t a, std::int64_t b) {
        return std::int64_t(std::uint64_t(a) + std::uint64_t(b));
    };
    c = add(c, h);
    times[0] = c;
    times[1] = add(c, d);
    times[2] = h;
    times[3] = add(h, d);
    return true;
}

bool HostNodeAccess::findEffectNode() {
    TraceScope scope("ANFD");
    ErrorScope errors(PendingError::kPropagate);
    if (!readIdentity())
        return false;
    HostHandle graph;
    if (nodeAccessCall<abi::slot::NodeGraph>(nodes_, graph, kTolerated, kGraphLine, scope,
                                             effectRef_) != NodeCallResult::kOk ||
        !graph.valid)
        return false;
    bool found = false;
    std::int32_t entries = 0;
    if (nodeAccessCall<abi::slot::NodeEntryCount>(nodes_, kTolerated, kEntryCountLine, scope,
                                                  graph.handle, &entries) == NodeCallResult::kOk) {
        // One Search serves all start points, so a node reached from an earlier time is not walked
        // again and the whole attempt shares a single budget.
        Search search;
        std::int64_t times[4];
        if (candidateTimes(times))
            for (std::int64_t time : times) {
                if (time == -1 || found)
                    break;
                found = findAtTime(graph.handle, std::uint64_t(time), search);
            }
        if (!found)
            found = findFallback(graph.handle, entries, search);
    }
    // Released on both outcomes, and only after the last search, since each start lookup passes
    // the graph handle.
    if (auto release = abi::slotFunction<abi::slot::NodeReleaseGraph>(nodes_))
        release(graph.handle);
    // Failures met on the way no longer matter once the node is found.
    if (found)
        errors.setOnClose(PendingError::kDrop);
    return found;
}

bool HostNodeAccess::findAtTime(std::uint32_t graph, std::uint64_t time, Search& search) {
    TraceScope scope("ANFT");
    // Drops the errors of this attempt, so a failure at one time does not carry over to the next.
    ErrorScope errors(PendingError::kDrop);
    HostHandle handle;
    const NodeCallResult result = nodeAccessCall<abi::slot::NodeAtTime>(
        nodes_, handle, kTolerated, kNodeAtTimeLine, scope, graph, time, nullptr);
    return searchBelow(result, handle, search);
}

bool HostNodeAccess::searchBelow(NodeCallResult result, HostHandle handle, Search& search) {
    HostNodeItem node;
    if (result == NodeCallResult::kOk) {
        node.id = handle.handle;
        node.valid = handle.valid;
    }
    bool found = false;
    if (node.valid && search.enter(node.id)) {
        nodeInfo(node, false);
        // The start node itself is not tested for a match; the walk begins with its neighbours, at
        // depth 1.
        found = searchNeighbours({node, {}, {}, {}}, search, 1);
    }
    applyReleaseRule(node, false);
    return found;
}

bool HostNodeAccess::findFallback(std::uint32_t graph, std::int32_t entries, Search& search) {
    bool found = false;
    for (std::int32_t i = 0; i < entries && !found && search.spend(); ++i) {
        TraceScope scope("ANFS");
        char name[abi::slot::kNodeNameSize] = {};
        if (nodeAccessCall<abi::slot::NodeEntryName>(nodes_, kTolerated, kEntryNameLine, scope,
                                                     graph, std::uint32_t(i), nullptr, nullptr,
                                                     nullptr, name) != NodeCallResult::kOk)
            continue;
        name[sizeof name - 1] = '\0'; // the host may fill every byte
        HostHandle handle;
        const NodeCallResult result =
            nodeAccessCall<abi::slot::NodeEntryNode>(nodes_, handle, kTolerated, kEntryNodeLine,
                                                     scope, graph, static_cast<const char*>(name));
        found = searchBelow(result, handle, search);
    }
    return found;
}

bool HostNodeAccess::visit(const NodePath& path, Search& search, int depth) {
    // path[0] is the node reached now and path[1] the one it was reached from, back to path[3].
    // Kind 0, for unreadable facts, and kind 1, for id 0, are dead ends.
    const HostNodeItem& node = path[0];
    if (node.kind == 0 || node.kind == 1)
        return false;
    if (!searchMatch(node))
        return searchNeighbours(path, search, depth);
    if (valid_)
        return true;
    valid_ = true;
    effectNode_ = node;
    if (notOneMoreFrame_)
        findFurtherNodes(path);
    return true;
}

bool HostNodeAccess::searchMatch(const HostNodeItem& node) {
    if (!((node.kind == 5 && oneMoreFrame_) || (node.kind == 6 && notOneMoreFrame_)))
        return false;
    std::int32_t index = 0;
    // A missing property leaves index at 0, which would equal a layerIndex_ of 0, so the found
    // result has to be tested as well.
    return nodeIntProperty(node.id, index, 0) && index == layerIndex_;
}

void HostNodeAccess::findFurtherNodes(const NodePath& path) {
    Search chain; // its own bounds: the chain may pass nodes the search already saw
    // Steps over one kind 4 node. For kinds 6, 4, 9, 3 along the path, k is 1, so the kind 3 node
    // at path[3] is searched backwards and secondNode_ is left alone. For 6, 4, 5, secondNode_
    // becomes the kind 5 node and its inputs are searched forwards.
    const std::size_t k = path[1].kind == 4 ? 1 : 0;
    if (path[1 + k].kind == 9 && path[2 + k].valid && path[2 + k].kind == 3) {
        searchKind_ = 1;
        findInChain(path[2 + k], false, thirdNode_, chain, 0);
    } else {
        searchKind_ = 0;
        secondNode_ = path[1 + k];
        findInChain(secondNode_, true, thirdNode_, chain, 0);
    }
}

bool HostNodeAccess::searchNeighbours(const NodePath& path, Search& search, int depth) {
    if (depth >= host::kMaxSearchDepth)
        return false;
    bool found = notOneMoreFrame_ && findAmong(Side::kOutputs, path, search, depth);
    if (!found)
        found = findAmong(Side::kInputs, path, search, depth);
    return found;
}

bool HostNodeAccess::findAmong(Side side, const NodePath& path, Search& search, int depth) {
    TraceScope scope(side == Side::kInputs ? TraceTag("ANFI") : TraceTag("ANFO"));
    const std::int32_t count = neighbourCount(
        side, path[0], side == Side::kInputs ? kSearchInputCountLine : kSearchOutputCountLine,
        scope);
    bool found = false;
    for (std::int32_t i = 0; i < count && !found && search.spend(); ++i) {
        HostNodeItem item;
        // enter() comes last, so an id is marked only once its node was read and is valid; a node
        // seen before is skipped but still released below.
        if (neighbourAt(side, path[0], i, item) && item.valid && search.enter(item.id))
            found = visit({item, path[0], path[1], path[2]}, search, depth + 1);
        // Comes after the visit, which may have recorded this node as a result: the rule then
        // queues its handle instead of releasing it at once.
        applyReleaseRule(item, false);
    }
    return found;
}

bool HostNodeAccess::findInChain(const HostNodeItem& node, bool forward, HostNodeItem& out,
                                 Search& search, int depth) {
    TraceScope scope("ANRM");
    if (depth >= host::kMaxSearchDepth)
        return false;
    const std::int32_t count = neighbourCount(Side::kInputs, node, kChainInputCountLine, scope);
    bool found = false;
    for (std::int32_t n = 0; n < count && !found && search.spend(); ++n) {
        // Backwards starts from the last input: with three inputs the order is 2, 1, 0.
        const std::int32_t i = forward ? n : count - 1 - n;
        HostNodeItem item;
        if (neighbourAt(Side::kInputs, node, i, item) && item.valid && search.enter(item.id)) {
            if (item.kind == 7) {
                // Both outside callers pass thirdNode_ as out, so the release rule below sees the
                // match and keeps its handle.
                out = item;
                found = true;
            } else if (item.kind > 1) {
                found = findInChain(item, forward, out, search, depth + 1);
            }
        }
        applyReleaseRule(item, false);
    }
    return found;
}

std::int32_t HostNodeAccess::neighbourCount(Side side, const HostNodeItem& node, SourceLine line,
                                            TraceScope& scope) {
    std::int32_t count = 0;
    const NodeCallResult result =
        side == Side::kInputs ? nodeAccessCall<abi::slot::NodeInputCount>(nodes_, kTolerated, line,
                                                                          scope, node.id, &count)
                              : nodeAccessCall<abi::slot::NodeOutputCount>(nodes_, kTolerated, line,
                                                                           scope, node.id, &count);
    return result == NodeCallResult::kOk ? std::max(count, 0) : 0;
}

bool HostNodeAccess::neighbourAt(Side side, const HostNodeItem& node, std::int32_t index,
                                 HostNodeItem& item) {
    TraceScope scope(side == Side::kInputs ? TraceTag("ANIN") : TraceTag("ANON"));
    item.index = index;
    HostHandle handle;
    const auto i = std::uint32_t(index);
    const NodeCallResult result =
        side == Side::kInputs
            ? nodeAccessCall<abi::slot::NodeInput>(nodes_, handle, kTolerated, kInputLine, scope,
                                                   node.id, i, nullptr)
            : nodeAccessCall<abi::slot::NodeOutput>(nodes_, handle, kTolerated, kOutputLine, scope,
                                                    node.id, i);
    // Copied before the result is tested, so the caller's release rule can still give back a valid
    // handle that came with a failed call.
    item.id = handle.handle;
    item.valid = handle.valid;
    if (result != NodeCallResult::kOk)
        return false;
    // The parent's kind matters because the same kind text gives 9 next to a kind 3 node and 8
    // elsewhere. Unreadable facts leave kind 0 and still count as success here.
    nodeInfo(item, node.kind == 3);
    return true;
}

bool HostNodeAccess::nodeInfo(HostNodeItem& item, bool parentIsKind3) {
    TraceScope scope("ANXI");
    if (item.id == 0) {
        item.kind = 1;
        return true;
    }
    char kind[abi::slot::kNodeKindSize] = {};
    char name[abi::slot::kNodeNameSize] = {};
    if (nodeAccessCall<abi::slot::NodeInfo>(nodes_, kTolerated, kNodeInfoLine, scope, item.id,
                                            static_cast<char*>(kind), static_cast<char*>(name),
                                            &item.flags) != NodeCallResult::kOk) {
        item.kind = 0;
        return false;
    }
    // The host may fill either buffer to its end: read at most its size.
    item.kind = nodeKindOf({kind, strnlen(kind, sizeof kind)}, parentIsKind3);
    item.nameHash = nodeNameHash({name, strnlen(name, sizeof name)});
    return true;
}

std::vector<HostNodeItem> HostNodeAccess::neighbours(Side side, const HostNodeItem& node) {
    TraceScope scope(side == Side::kInputs ? TraceTag("ANIS") : TraceTag("ANOS"));
    const std::int32_t count = neighbourCount(
        side, node, side == Side::kInputs ? kInputsCountLine : kOutputsCountLine, scope);
    // A host count is outside input: a list holds no more than a search may visit.
    std::vector<HostNodeItem> items(std::size_t(std::min(count, host::kMaxSearchVisits)));
    // Positions match the host's indices: a neighbour that could not be read stays in its place
    // instead of being left out. Valid handles are kept until releaseAll, so callers must not
    // release them.
    for (std::size_t i = 0; i < items.size(); ++i) {
        neighbourAt(side, node, std::int32_t(i), items[i]);
        applyReleaseRule(items[i], true);
    }
    return items;
}

// A text sets ok and found; an absent value with detail 0 sets ok alone; other host answers report
// an error and set neither. The text belongs to the host and is given back by releaseAll, so its
// pointer must not be kept beyond this object.
HostNodeText HostNodeAccess::nodeProperty(std::uint32_t id, const char* key, std::uint32_t detail) {
    TraceScope scope("ANNP");
    HostNodeText result;
    auto read = abi::slotFunction<abi::slot::NodeProperty>(nodes_);
    if (!read)
        return result;
    char* text = nullptr;
    const std::int32_t answer = read(id, key, &text);
    if (answer >= 0 && text) {
        result = {true, true, text};
        textsToRelease_.push_back(text);
        return result;
    }
    if (text) // a failed call that still handed a text over: released with the rest
        textsToRelease_.push_back(text);
    if ((answer == abi::result::kHostNotFound || answer == abi::result::kHostNoValue) &&
        detail == 0) {
        result.ok = true;
        return result;
    }
    if (answer < 0)
        currentErrorContext().report(errorCodeFrom(answer), detail, module::kHostCalls,
                                     kPropertyLine, scope);
    else
        currentErrorContext().report(code::kNoValueText, kNoDetail, module::kHostServices,
                                     kPropertyNoTextLine, scope);
    return result;
}

const std::string& HostNodeAccess::indexKey() const {
    return oneMoreFrame_ ? node_text::texts().layerIndexKey : node_text::texts().trackItemIndexKey;
}

bool HostNodeAccess::nodeIntProperty(std::uint32_t id, std::int32_t& out, std::uint32_t detail) {
    const HostNodeText text = nodeProperty(id, indexKey().c_str(), detail);
    // 0 stands for both a missing value and a real zero; the return value tells them apart.
    out = text.found ? parseIndex(text.text) : 0;
    return text.found;
}

void HostNodeAccess::applyReleaseRule(HostNodeItem& item, bool keep) {
    if (!item.valid)
        return;
    // The handle of a recorded node, or one the caller keeps, waits in the queue; others go back
    // at once and the item is cleared so its id is not used again. An id may be queued several
    // times, one entry for each time it was handed out.
    if (keep || item.id == effectNode_.id || item.id == secondNode_.id ||
        item.id == thirdNode_.id) {
        idsToRelease_.push_back(item.id);
        return;
    }
    releaseNode(item.id);
    item.id = 0;
    item.valid = false;
}

void HostNodeAccess::releaseNode(std::uint32_t id) {
    if (auto release = abi::slotFunction<abi::slot::NodeRelease>(nodes_))
        release(id);
}

void HostNodeAccess::releaseAll() {
    for (std::uint32_t id : idsToRelease_)
        if (id != 0)
            releaseNode(id);
    if (auto release = abi::slotFunction<abi::slot::MemoryReleaseText>(memory_))
        for (const char* text : textsToRelease_)
            release(const_cast<char*>(text));
    // Swapping with empty vectors frees the storage and empties both queues, so a repeated call
    // finds nothing to release.
    std::vector<std::uint32_t>().swap(idsToRelease_);
    std::vector<const char*>().swap(textsToRelease_);
    effectNode_ = secondNode_ = thirdNode_ = HostNodeItem{};
    valid_ = false;
}

} // namespace me
