/*
 * Builds the trace's log lines from localized messages and sends them to channel 0. Scope and
 * snapshot lines carry only a tag, while a field line also names the kind of event, the key and
 * the value. TraceEvent's add calls logTraceField just after publishing a field, so the line
 * describes a complete one.
 */
#include "runtime/trace/trace_log.h"

#include "messages/trace.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/trace_event.h"

namespace me {
namespace {

// The tag goes in as argument 'e', the same letter field lines use for it.
void logTagLine(StoredMessage message, std::uint32_t tag) {
    logText(0, LocalizedText(message).argString('e', traceTagText(tag)));
}

} // namespace

void logScopeEnter(std::uint32_t tag) {
    logTagLine(msg::kTraceScopeEnter, tag);
}

void logScopeLeave(std::uint32_t tag) {
    logTagLine(msg::kTraceScopeLeave, tag);
}

void logSnapshotUpdate(std::uint32_t tag) {
    logTagLine(msg::kTraceSnapshotUpdate, tag);
}

// A marker has no value, so it gets a message of its own and no 'v' argument is set. For other
// kinds the switch picks the setter that matches how the 64 bits were packed.
void logTraceField(const TraceEvent& event, const TraceField& field) {
    const bool marker = field.kind() == TraceFieldKind::kMarker;
    LocalizedText line(marker ? msg::kTraceMarkerLine : msg::kTraceFieldLine);
    line.setFormatMode(field.format());
    // Only flag 1 is worded as a snapshot; any other flag reads as an ordinary event.
    line.argStoredText('t', event.flag() == 1 ? msg::kTraceEventKindSnapshot
                                              : msg::kTraceEventKindEvent);
    line.argString('e', traceTagText(event.tag()));
    line.argString('i', traceKeyText(field.key()));
    switch (field.kind()) {
    case TraceFieldKind::kMarker:
        break;
    case TraceFieldKind::kSignedInt:
        line.argInt64('v', field.asInt64(), 1);
        break;
    case TraceFieldKind::kUnsignedInt:
        line.argUInt64('v', field.asUInt64(), 1);
        break;
    case TraceFieldKind::kBoolean:
        line.argStoredText('v', field.asBool() ? msg::kTraceTrue : msg::kTraceFalse);
        break;
    case TraceFieldKind::kCharacter:
        line.argChar('v', field.asChar());
        break;
    case TraceFieldKind::kFloating:
        line.argFloat('v', field.asFloat(), false, 1);
        break;
    case TraceFieldKind::kText:
        line.argString('v', field.text());
        break;
    case TraceFieldKind::kHandle:
        // Replaces the mode taken from the field, so a handle's line does not depend on its stored
        // format.
        line.setFormatMode(1);
        line.argHex64('v', field.asUInt64(), 1);
        break;
    case TraceFieldKind::kTime:
        line.argDuration('v', field.asUInt64(), true);
        break;
    }
    logText(0, line);
}

} // namespace me
