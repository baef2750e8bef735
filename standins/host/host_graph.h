#pragma once

// The host's node graph, time base and identity facts as the stand-in plays them. Every node id,
// graph handle and text it hands out is counted until the plug-in releases it, so tests can
// assert that a call left nothing behind.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace me::standin {

struct GraphNode {
    std::string kind; // the node's kind text
    std::string name;
    std::uint32_t flags = 0;
    std::vector<std::uint32_t> inputs;
    std::vector<std::uint32_t> outputs;
    std::map<std::string, std::string> properties; // string properties by key
};

class NodeGraph {
public:
    // Adds a node; ids start at 100 so they never meet the default identity facts.
    std::uint32_t add(GraphNode node);
    std::uint32_t addNode(std::string kind, std::map<std::string, std::string> properties = {});
    GraphNode& node(std::uint32_t id) { return nodes_.at(id); }
    bool contains(std::uint32_t id) const { return nodes_.count(id) != 0; }
    // `input` becomes the next input of `node`, and `node` the next output of `input`.
    void link(std::uint32_t node, std::uint32_t input);

    // Graph entries: named nodes the host lists for its fallback search.
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    // Nodes at times; a time not listed has the node atAnyTime (by default none, id 0).
    std::map<std::uint64_t, std::uint32_t> atTime;
    std::uint32_t atAnyTime = 0;
    std::vector<std::uint64_t> timesAsked;
    std::uint32_t graphHandle = 7;

    // ---- Handles handed out and not yet released
    void handOut(std::uint32_t id);
    // False (and counted) when the id was not outstanding.
    bool release(std::uint32_t id);
    // Texts come back through the memory service's release (service 10, slot 11), which asks
    // the graph first whether it handed the block out.
    char* handOutText(const std::string& text);
    bool releaseText(void* text);
    bool ownsText(void* text) const { return texts_.count(text) != 0; }
    std::size_t outstandingIds() const;
    std::size_t outstandingTexts() const { return texts_.size(); }
    std::size_t idsHandedOut() const { return handedOut_; }
    std::size_t idReleases() const { return releases_; }
    std::size_t textsHandedOut() const { return textsHandedOut_; }
    std::size_t unknownReleases() const { return unknownReleases_; }
    ~NodeGraph();

private:
    std::map<std::uint32_t, GraphNode> nodes_;
    std::uint32_t nextId_ = 100;
    std::map<std::uint32_t, int> outstanding_;
    std::set<void*> texts_;
    std::size_t handedOut_ = 0;
    std::size_t releases_ = 0;
    std::size_t textsHandedOut_ = 0;
    std::size_t unknownReleases_ = 0;
};

// The host's names of node kinds and properties.
namespace node_names {
inline constexpr const char* kTrackItem = "TrackItem";
inline constexpr const char* kSequence = "Sequence";
inline constexpr const char* kMedia = "Media";
inline constexpr const char* kTrackItemIndex = "TrackItemIndex";
inline constexpr const char* kStart = "Start";
inline constexpr const char* kEnd = "End";
inline constexpr const char* kInPoint = "InPoint";
inline constexpr const char* kOutPoint = "OutPoint";
inline constexpr const char* kPosition = "Position";
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kHeight = "Height";
} // namespace node_names

// What the host knows about time and the effect's identity.
struct TimeFacts {
    std::int64_t tickRate = 254016000000; // ticks per second
    std::int32_t layerIndex = 1;
    double timeFactor = 1.0;
    std::int32_t timeOffset = 0; // frames
    std::uint32_t hostId = 1;
    std::uint64_t nodePosition = 0;
    // The source rectangle (left, top, right, bottom) and pixel ratio; none answers 0x80000005.
    struct Rect {
        std::int32_t left = 0, top = 0, right = 1920, bottom = 1080;
        std::int32_t num = 1, den = 1;
    };
    std::optional<Rect> sourceRect = Rect{};
    // The colour-space chain: the node's time handle (service 19), its colour-space handle
    // (service 21), and the colour value the query writes.
    std::uintptr_t timeHandle = 0x19000;
    std::uintptr_t colourSpace = 0x21000;
    std::int32_t colourValue = 0;
};

} // namespace me::standin
