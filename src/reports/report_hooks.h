#pragma once

namespace me {

// Hands the layers below the ways into the trace reporter and the diagnostic record: the
// handler of errors that traced calls and workers leave, the user-message queues' connection to
// the reporter, and the recorder of what global set-up learns of the host. Runs when the
// library loads, before the host's first call.
void installReportHooks();

} // namespace me
