#pragma once

#include "effects/render/render_reporting.h"

namespace me {

class ReportStatusFile;

// The render road's way into the trace reporter and the diagnostic record.
RenderReporting& reporterRenderReporting();

// Files a renderer's renders in the usage record of its effect's report-status file.
class StatusFileStatistics final : public RenderStatisticsSink {
public:
    explicit StatusFileStatistics(ReportStatusFile& file) : file_(file) {}
    void record(std::int32_t width, std::int32_t height, float timeScale, bool throughCommandEntry,
                std::int32_t framework) override;

private:
    ReportStatusFile& file_;
};

} // namespace me
