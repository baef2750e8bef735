#pragma once

#include "runtime/trace/log.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_log.h"
#include "runtime/trace/trace_tag.h"
#include "runtime/values/chunked_list.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace me {

enum class TraceFieldKind : std::uint8_t {
    kMarker = 0,
    kSignedInt = 1,
    kUnsignedInt = 2,
    kBoolean = 3,
    kCharacter = 4,
    kFloating = 5,
    kText = 6,
    kHandle = 7,
    kTime = 8,
};

// Display format of integer fields: 0 decimal, any other value hexadecimal.
inline constexpr std::uint8_t kDecimal = 0;
inline constexpr std::uint8_t kHex = 1;

// One typed value of a trace event, with a two-character key. Made by the appenders of
// TraceEvent and kept in a TraceFieldStore; never changed once published.
class TraceField {
public:
    std::uint16_t key() const { return key_; }
    TraceFieldKind kind() const { return kind_; }
    std::uint8_t format() const { return format_; }
    std::int64_t asInt64() const { return static_cast<std::int64_t>(bits_); }
    std::uint64_t asUInt64() const { return bits_; }
    bool asBool() const { return bits_ != 0; }
    char asChar() const { return static_cast<char>(bits_); }
    float asFloat() const;
    // The text of a text field; empty for the other kinds.
    std::string_view text() const {
        if (kind_ != TraceFieldKind::kText || textSize_ == 0)
            return {};
        return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(bits_)), textSize_};
    }

    // The field as a problem report shows it: the key, then the value by kind.
    void writeText(std::string& out, bool compact) const;

    // The field added to the same event before this one; null for the first.
    const TraceField* older() const { return older_; }

    // For a text field, bits is the address of the kept text.
    TraceField(const TraceField* older, std::uint16_t key, TraceFieldKind kind, std::uint64_t bits,
               std::uint8_t format, std::uint32_t textSize)
        : older_(older), bits_(bits), textSize_(textSize), key_(key), kind_(kind), format_(format) {
    }

private:
    const TraceField* older_;
    std::uint64_t bits_;
    std::uint32_t textSize_;
    std::uint16_t key_;
    TraceFieldKind kind_;
    std::uint8_t format_;
};

static_assert(sizeof(TraceField) == 24, "a trace holds many fields: keep them small");

// Where the fields of events live: one store per thread trace buffer for all of its events,
// one per snapshot. One writer at a time; fields and their texts never move or go away while
// the store lives, so readers may follow field pointers without a lock.
class TraceFieldStore {
public:
    static constexpr int kChunkLimit = 128;

    TraceFieldStore() = default;
    TraceFieldStore(const TraceFieldStore&) = delete;
    TraceFieldStore& operator=(const TraceFieldStore&) = delete;

    TraceField& append(const TraceField* older, std::uint16_t key, TraceFieldKind kind,
                       std::uint64_t bits, std::uint8_t format, std::string_view text = {});
    int chunkCount() const { return fields_.chunkCount(); }

private:
    const char* keep(std::string_view text);

    ChunkedList<TraceField, kChunkLimit> fields_;
    // Texts of text fields, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> textBlocks_;
    std::size_t textUsed_ = 0;
    std::size_t textCapacity_ = 0;
};

enum class TraceEventKind : std::uint8_t {
    kScope = 0,
    kError = 2,
    kExceptionPassing = 4,
    kSnapshot = 5,
};

// One traced occurrence: time, flag (1 for snapshots), tag, kind and its fields. Fields are
// appended by one writer at a time (the thread writing the owning trace) while other threads
// may read them: each field is linked to the one before it and published by a release store,
// so a reader that acquires the newest field sees all older ones complete.
class TraceEvent {
public:
    // Stamps the time. Fields go into `store`; with none, appended fields are dropped.
    TraceEvent(std::uint8_t flag, std::uint32_t tag, TraceEventKind kind, TraceFieldStore* store);
    TraceEvent(const TraceEvent&) = delete;
    TraceEvent& operator=(const TraceEvent&) = delete;

    std::int64_t time() const { return time_; }
    std::uint8_t flag() const { return flag_; }
    std::uint32_t tag() const { return tag_.load(std::memory_order_relaxed); }
    TraceEventKind kind() const { return kind_.load(std::memory_order_relaxed); }
    // Turns an exception-passing event into the error event of a crash report.
    void retag(TraceEventKind kind, std::uint32_t tag);

    TraceEvent& addInt(TraceKey key, std::int32_t value, std::uint8_t format = kDecimal);
    TraceEvent& addInt64(TraceKey key, std::int64_t value, std::uint8_t format = kDecimal);
    TraceEvent& addUInt32(TraceKey key, std::uint32_t value, std::uint8_t format = kDecimal);
    TraceEvent& addUInt64(TraceKey key, std::uint64_t value, std::uint8_t format = kDecimal);
    TraceEvent& addBool(TraceKey key, bool value);
    TraceEvent& addChar(TraceKey key, char value);
    TraceEvent& addFloat(TraceKey key, float value);
    TraceEvent& addText(TraceKey key, std::string_view value);
    TraceEvent& addCString(TraceKey key, const char* value);
    TraceEvent& addHandle(TraceKey key, std::uint64_t value);
    TraceEvent& addHandle(TraceKey key, const void* value) {
        return addHandle(key, reinterpret_cast<std::uintptr_t>(value));
    }
    TraceEvent& addTime(TraceKey key, std::int64_t milliseconds);
    TraceEvent& addMarker(TraceKey key);

    // Any thread: the newest published field (walk on with TraceField::older), or null.
    const TraceField* newestField() const { return newest_.load(std::memory_order_acquire); }
    int fieldCount() const;

    // The event as a problem report shows it: the tag, then ';' and each field, newest first.
    void writeText(std::string& out, bool compact) const;

    // Snapshot registry only, under its lock: forget every field and keep new ones in `store`.
    void replaceFields(TraceFieldStore* store);

private:
    TraceEvent& add(std::uint16_t key, TraceFieldKind kind, std::uint64_t bits, std::uint8_t format,
                    std::string_view text = {});

    std::int64_t time_;
    TraceFieldStore* store_;
    std::atomic<const TraceField*> newest_{nullptr};
    std::atomic<std::uint32_t> tag_; // changes after publication (a crash report's retag)
    std::atomic<TraceEventKind> kind_;
    std::uint8_t flag_;
};
static_assert(sizeof(TraceEvent) == 32);

// The operations on every scope's path, inline.
inline TraceField& TraceFieldStore::append(const TraceField* older, std::uint16_t key,
                                           TraceFieldKind kind, std::uint64_t bits,
                                           std::uint8_t format, std::string_view text) {
    if (!text.empty())
        bits = reinterpret_cast<std::uintptr_t>(keep(text));
    return fields_.emplace(older, key, kind, bits, format, static_cast<std::uint32_t>(text.size()));
}

inline TraceEvent::TraceEvent(std::uint8_t flag, std::uint32_t tag, TraceEventKind kind,
                              TraceFieldStore* store)
    : time_(msSinceProcessStart()), store_(store), tag_(tag), kind_(kind), flag_(flag) {}

inline TraceEvent& TraceEvent::add(std::uint16_t key, TraceFieldKind kind, std::uint64_t bits,
                                   std::uint8_t format, std::string_view text) {
    if (store_ == nullptr)
        return *this;
    const TraceField& placed =
        store_->append(newest_.load(std::memory_order_relaxed), key, kind, bits, format, text);
    newest_.store(&placed, std::memory_order_release);
    if (isLogEnabled(0))
        logTraceField(*this, placed);
    return *this;
}

inline TraceEvent& TraceEvent::addInt(TraceKey key, std::int32_t value, std::uint8_t format) {
    return add(key.value, TraceFieldKind::kSignedInt,
               static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), format);
}

} // namespace me
