// The stand-in's drawing services 13 to 17: distinct handles, a log of what was drawn, and
// counted releases.

#include "host_standin.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace me::standin {

using namespace me::abi;

// Handles are numbers 16 apart, the first being 0x10010, and do not point to memory: they serve as
// keys and must not be dereferenced. Only pens and paths get a release entry, so releasing another
// kind of object counts as bad.
void* DrawingRecorder::handOut(ObjectKind kind) {
    next_ += 0x10;
    void* object = reinterpret_cast<void*>(next_);
    objects_[object] = kind;
    if (kind == kPen || kind == kPath)
        released_[object] = false;
    return object;
}

bool DrawingRecorder::release(void* object) {
    auto it = released_.find(object);
    // Covers an unknown handle, an object that is not a pen or path, and a second release. The
    // entry is marked below instead of erased, which is how the second release is recognised.
    if (it == released_.end() || it->second) {
        ++badReleases_;
        return false;
    }
    it->second = true;
    ++releases_;
    return true;
}

// Counts handles of this kind ever handed out, released ones included, because entries are not
// removed from objects_.
std::size_t DrawingRecorder::created(ObjectKind kind) const {
    return std::size_t(std::count_if(objects_.begin(), objects_.end(),
                                     [&](const auto& entry) { return entry.second == kind; }));
}

// Pens and paths whose release flag is still false; zero means the plug-in gave back what it took.
std::size_t DrawingRecorder::outstandingPensAndPaths() const {
    return std::size_t(std::count_if(released_.begin(), released_.end(),
                                     [](const auto& entry) { return !entry.second; }));
}

// Sends the event through the ordinary command path with the area starting at 0,0. The record is a
// local and lives until the command returns.
std::int32_t Host::drawEvent(std::int32_t width, std::int32_t height) {
    ByteRecord event = drawEventRecord(0, 0, width, height);
    return command(command::kCustomUiEvent, event.data());
}

// Gives the drawing slots handlers that record instead of drawing. They capture this, so the host
// must stay at the same address while they can be called. They return 0, except for a bad release,
// which returns -1.
void Host::installDrawingDefaults() {
    program<slot::DrawReference>([this](void*, void** drawing) -> i32 {
        *drawing = drawing_.handOut(DrawingRecorder::kDrawing);
        return 0;
    });
    program<slot::DrawSupplier>([this](void*, void** supplier) -> i32 {
        *supplier = drawing_.handOut(DrawingRecorder::kSupplier);
        return 0;
    });
    program<slot::DrawSurface>([this](void*, void** surface) -> i32 {
        *surface = drawing_.handOut(DrawingRecorder::kSurface);
        return 0;
    });
    program<slot::DrawNewPath>([this](void*, void** path) -> i32 {
        *path = drawing_.handOut(DrawingRecorder::kPath);
        return 0;
    });
    program<slot::DrawPen>([this](void*, const float* rgba, float width, void** pen) -> i32 {
        *pen = drawing_.handOut(DrawingRecorder::kPen);
        // Four colour parts and then the width at index 4, copied so that the caller's array need
        // not outlive the call.
        drawing_.pens[*pen] = {rgba[0], rgba[1], rgba[2], rgba[3], width};
        return 0;
    });
    program<slot::DrawReleaseObject>(
        [this](void* object) -> i32 { return drawing_.release(object) ? 0 : -1; });
    program<slot::DrawFillRect>([this](void* surface, const float* rgba, const float* rect) -> i32 {
        drawing_.ops.push_back({DrawOp::kFill,
                                surface,
                                nullptr,
                                nullptr,
                                {rect[0], rect[1], rect[2], rect[3]},
                                {rgba[0], rgba[1], rgba[2], rgba[3]}});
        return 0;
    });
    program<slot::DrawStroke>([this](void* surface, void* pen, void* path) -> i32 {
        // Here the target is the surface and the path has its own field, while moves and lines
        // below carry the path as their target.
        drawing_.ops.push_back({DrawOp::kStroke, surface, pen, path, {}, {}});
        return 0;
    });
    program<slot::DrawMoveTo>([this](void* path, float x, float y) -> i32 {
        drawing_.ops.push_back({DrawOp::kMove, path, nullptr, nullptr, {x, y, 0, 0}, {}});
        return 0;
    });
    program<slot::DrawLineTo>([this](void* path, float x, float y) -> i32 {
        drawing_.ops.push_back({DrawOp::kLine, path, nullptr, nullptr, {x, y, 0, 0}, {}});
        return 0;
    });
}

} // namespace me::standin

namespace me::standin {

// Walks the log in order. Fills print at once; moves and lines only add to their path's count,
// which is printed when that path is stroked. An empty log still gives the closing totals.
std::string describeDrawing(const DrawingRecorder& drawing) {
    std::string text;
    char line[160];
    std::map<void*, std::pair<std::size_t, const DrawOp*>> paths; // points and the last point
    for (const DrawOp& op : drawing.ops) {
        switch (op.kind) {
        case DrawOp::kFill:
            std::snprintf(line, sizeof line, "  fill %g,%g %gx%g rgba %.2f %.2f %.2f %.2f\n",
                          op.rect[0], op.rect[1], op.rect[2], op.rect[3], op.colour[0],
                          op.colour[1], op.colour[2], op.colour[3]);
            text += line;
            break;
        case DrawOp::kMove:
        case DrawOp::kLine:
            // A move counts as a point like a line does, so one move and three lines make 4
            // points. Operator [] starts a new path at zero.
            ++paths[op.target].first;
            paths[op.target].second = &op;
            break;
        case DrawOp::kStroke: {
            // Looking up a path without points creates an entry with count 0 and a null last
            // point, which prints as "(empty)". The count is not reset, so a second stroke of the
            // same path includes the earlier points.
            const auto& [points, last] = paths[op.path];
            std::snprintf(line, sizeof line, "  stroke path %p with pen %p: %zu points%s\n",
                          op.path, op.pen, points, last ? "" : " (empty)");
            text += line;
            break;
        }
        }
    }
    std::snprintf(line, sizeof line,
                  "  %zu paths, %zu pens created; %zu released, %zu still held, %zu bad releases\n",
                  drawing.created(DrawingRecorder::kPath), drawing.created(DrawingRecorder::kPen),
                  drawing.releases(), drawing.outstandingPensAndPaths(), drawing.badReleases());
    return text + line;
}

} // namespace me::standin
