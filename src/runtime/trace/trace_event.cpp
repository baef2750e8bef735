/*
 * Renders trace events and fields as report text and holds the appenders that are not inline. Each
 * appender packs its value into 64 bits and passes it to add, which places a field in the event's
 * store and links it ahead of the previous one. Rendering follows those links, so the last field
 * added is written first. Text values are copied into blocks owned by the store, and the field
 * keeps only an address and a length.
 */
#include "runtime/trace/trace_event.h"

#include "runtime/text/time_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_log.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace me {
namespace {

// Report texts of values; each prefix is at most three characters.
constexpr std::string_view kHexPrefix = "=0x";
constexpr std::string_view kTimePrefix = "=";
constexpr std::string_view kTrueText = "true";
constexpr std::string_view kFalseText = "false";

// The low byte comes first, matching how TraceKey packs its literal: "EC" is 0x4345, written as
// 0x45 'E' and then 0x43 'C'.
void appendKey(std::string& out, std::uint16_t key) {
    out.push_back(static_cast<char>(key & 0xFF));
    out.push_back(static_cast<char>(key >> 8));
}

// A 64-bit value needs at most 16 hex digits, so the buffer never truncates and n is exactly the
// number of characters to append.
void appendHex(std::string& out, std::uint64_t value) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%" PRIx64, value);
    out.append(digits, static_cast<std::size_t>(n));
}

// The format must match T, since snprintf cannot check it here. The longest 64-bit decimal takes
// 20 characters, well inside the buffer.
template <class T>
void appendNumber(std::string& out, const char* format, T value) {
    char digits[40];
    const int n = std::snprintf(digits, sizeof digits, format, value);
    out.append(digits, static_cast<std::size_t>(n));
}

} // namespace

// Undoes addFloat, which stores the bit pattern and not a converted number: 1.0f is kept as
// 0x3F800000 in the low 32 bits.
float TraceField::asFloat() const {
    return std::bit_cast<float>(static_cast<std::uint32_t>(bits_));
}

void TraceField::writeText(std::string& out, bool compact) const {
    appendKey(out, key_);
    switch (kind_) {
    case TraceFieldKind::kMarker:
        break;
    case TraceFieldKind::kSignedInt:
        if (format_ == kDecimal) {
            out.push_back('=');
            appendNumber(out, "%" PRId64, asInt64());
        } else {
            // Negative values show as two's complement over all 64 bits, because the appenders
            // sign-extend: -1 gives "=0xffffffffffffffff".
            out.append(kHexPrefix);
            appendHex(out, bits_);
        }
        break;
    case TraceFieldKind::kUnsignedInt:
        if (format_ == kDecimal) {
            out.push_back('=');
            appendNumber(out, "%" PRIu64, bits_);
        } else {
            out.append(kHexPrefix);
            appendHex(out, bits_);
        }
        break;
    case TraceFieldKind::kBoolean:
        out.push_back('=');
        out.append(asBool() ? kTrueText : kFalseText);
        break;
    case TraceFieldKind::kCharacter:
        out.push_back('=');
        out.push_back(asChar());
        break;
    case TraceFieldKind::kFloating:
        out.push_back('=');
        appendNumber(out, "%g", static_cast<double>(asFloat()));
        break;
    case TraceFieldKind::kText:
        out.push_back('=');
        out.append(text());
        break;
    case TraceFieldKind::kHandle:
        out.append(kHexPrefix);
        appendHex(out, bits_);
        break;
    case TraceFieldKind::kTime:
        out.append(kTimePrefix);
        // The clamp has to come before the unsigned cast, or a time of -5 would turn into an
        // enormous duration.
        out.append(formatDuration(static_cast<std::uint64_t>(std::max<std::int64_t>(0, asInt64())),
                                  compact));
        break;
    }
}

// Copies the text and returns its address. No terminator is added, so the result is usable only
// with the length held in the field. Texts up to 1024 bytes share 4096-byte blocks, which leaves
// fewer than 1024 bytes unused when a block is abandoned.
const char* TraceFieldStore::keep(std::string_view text) {
    constexpr std::size_t kBlockSize = 4096;
    constexpr std::size_t kOwnBlockAbove = kBlockSize / 4;
    if (text.size() > kOwnBlockAbove) {
        // A long text gets a block of its own, so the current block stays in use.
        auto block = std::make_unique<char[]>(text.size());
        char* at = block.get();
        // Goes in at the front because the shared block in use must stay last, where back() finds
        // it. Only the owning pointers shift; the characters stay put, so addresses already handed
        // out remain valid.
        textBlocks_.insert(textBlocks_.begin(), std::move(block));
        text.copy(at, text.size());
        return at;
    }
    // With 3500 bytes used, 596 remain, so a 700-byte text starts a new block. If only long texts
    // came before, capacity is still 0 and this also allocates.
    if (textBlocks_.empty() || textCapacity_ - textUsed_ < text.size()) {
        textBlocks_.push_back(std::make_unique<char[]>(kBlockSize));
        textUsed_ = 0;
        textCapacity_ = kBlockSize;
    }
    char* at = textBlocks_.back().get() + textUsed_;
    text.copy(at, text.size());
    textUsed_ += text.size();
    return at;
}

// Time and fields are kept. The two stores are separate, so another thread can briefly see the new
// kind with the old tag.
void TraceEvent::retag(TraceEventKind kind, std::uint32_t tag) {
    kind_.store(kind, std::memory_order_relaxed);
    tag_.store(tag, std::memory_order_relaxed);
}

TraceEvent& TraceEvent::addInt64(TraceKey key, std::int64_t value, std::uint8_t format) {
    return add(key.value, TraceFieldKind::kSignedInt, static_cast<std::uint64_t>(value), format);
}
TraceEvent& TraceEvent::addUInt32(TraceKey key, std::uint32_t value, std::uint8_t format) {
    return add(key.value, TraceFieldKind::kUnsignedInt, value, format);
}
TraceEvent& TraceEvent::addUInt64(TraceKey key, std::uint64_t value, std::uint8_t format) {
    return add(key.value, TraceFieldKind::kUnsignedInt, value, format);
}
TraceEvent& TraceEvent::addBool(TraceKey key, bool value) {
    return add(key.value, TraceFieldKind::kBoolean, value ? 1 : 0, kDecimal);
}
// Going through unsigned char stops a negative char from being sign-extended across the 64 bits.
TraceEvent& TraceEvent::addChar(TraceKey key, char value) {
    return add(key.value, TraceFieldKind::kCharacter, static_cast<unsigned char>(value), kDecimal);
}
TraceEvent& TraceEvent::addFloat(TraceKey key, float value) {
    return add(key.value, TraceFieldKind::kFloating, std::bit_cast<std::uint32_t>(value), kDecimal);
}
// The 0 is a placeholder that append replaces with the address of the kept copy, so the caller's
// buffer need not outlive the call.
TraceEvent& TraceEvent::addText(TraceKey key, std::string_view value) {
    return add(key.value, TraceFieldKind::kText, 0, kDecimal, value);
}
// A null pointer is recorded as an empty text, since building a string_view from null is
// undefined.
TraceEvent& TraceEvent::addCString(TraceKey key, const char* value) {
    return addText(key, value != nullptr ? std::string_view(value) : std::string_view());
}
TraceEvent& TraceEvent::addHandle(TraceKey key, std::uint64_t value) {
    return add(key.value, TraceFieldKind::kHandle, value, kHex);
}
TraceEvent& TraceEvent::addTime(TraceKey key, std::int64_t milliseconds) {
    return add(key.value, TraceFieldKind::kTime, static_cast<std::uint64_t>(milliseconds),
               kDecimal);
}
TraceEvent& TraceEvent::addMarker(TraceKey key) {
    return add(key.value, TraceFieldKind::kMarker, 0, kDecimal);
}

int TraceEvent::fieldCount() const {
    int n = 0;
    for (const TraceField* f = newestField(); f != nullptr; f = f->older())
        ++n;
    return n;
}

// For tag "PaCM" with "EC" set to 5 and then marker "ab", the result is "PaCM;ab;EC=5".
void TraceEvent::writeText(std::string& out, bool compact) const {
    const std::uint32_t t = tag();
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((t >> (8 * i)) & 0xFF));
    for (const TraceField* f = newestField(); f != nullptr; f = f->older()) {
        out.push_back(';');
        f->writeText(out, compact);
    }
}

// With the head cleared, the next field added gets a null older link, so the new chain never
// reaches into the previous store.
void TraceEvent::replaceFields(TraceFieldStore* store) {
    newest_.store(nullptr, std::memory_order_release);
    store_ = store;
}

// Always four characters long; zero bytes in the tag are kept as characters.
std::string traceTagText(std::uint32_t tag) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return text;
}

std::string traceKeyText(std::uint16_t key) {
    std::string text;
    appendKey(text, key);
    return text;
}

} // namespace me
