#pragma once

#include <cstdint>

namespace me {

class TraceEvent;
class TraceField;

// Log lines of the trace on channel 0; call them only when that channel is on.
void logScopeEnter(std::uint32_t tag);
void logScopeLeave(std::uint32_t tag);
void logTraceField(const TraceEvent& event, const TraceField& field);
void logSnapshotUpdate(std::uint32_t tag);

} // namespace me
