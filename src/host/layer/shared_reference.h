#pragma once

// The first next-input callback of a host effect reference fills its shared record: parameter
// values, time facts, layer size and node facts, which later callbacks of the reference reuse.

namespace me {

class CallContext;

// Loads the record of the call's reference once; a loaded record is never refreshed. Nothing
// happens for a reference whose GPU set-up never ran. `timeMode`: the time facts come from the
// host's records rather than node properties.
void buildSharedReference(CallContext& context, bool timeMode);

} // namespace me
