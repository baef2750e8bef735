#pragma once

namespace me {

class RenderReporting;

// The render road's way into the trace reporter and the diagnostic record.
RenderReporting& reporterRenderReporting();

} // namespace me
