#pragma once

// The host's drawing services as the stand-in records them: every object it hands out is a
// distinct handle, every drawing call is logged with its arguments, and releases are counted.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace me::standin {

struct DrawOp {
    enum Kind { kFill, kMove, kLine, kStroke };
    Kind kind;
    void* target;                  // path (moves, lines), surface (fills, strokes)
    void* pen = nullptr;           // strokes
    void* path = nullptr;          // strokes
    std::array<float, 4> rect{};   // fills: x, y, width, height; moves and lines: x, y
    std::array<float, 4> colour{}; // fills
};

class DrawingRecorder {
public:
    enum ObjectKind { kDrawing, kSupplier, kSurface, kPen, kPath };
    void* handOut(ObjectKind kind);
    ObjectKind kindOf(void* object) const { return objects_.at(object); }
    bool isObject(void* object) const { return objects_.count(object) != 0; }
    // False (and counted) for an object that is not a pen or path still held.
    bool release(void* object);
    std::size_t created(ObjectKind kind) const;
    std::size_t outstandingPensAndPaths() const;
    std::size_t releases() const { return releases_; }
    std::size_t badReleases() const { return badReleases_; }

    std::vector<DrawOp> ops;
    std::map<void*, std::array<float, 5>> pens; // rgba, width

private:
    std::map<void*, ObjectKind> objects_;
    std::map<void*, bool> released_;
    std::uintptr_t next_ = 0x10000;
    std::size_t releases_ = 0;
    std::size_t badReleases_ = 0;
};

} // namespace me::standin
