#pragma once

#include "files/key_value_document.h"
#include "files/status_files.h"
#include "reports/render_statistics.h"
#include "reports/trace_reporter.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

namespace me {

// The report-status document of one effect in this process: whether a problem report stands
// (the reporter's or a stall's), the render statistics and the diagnostic facts, as the usage
// record. Owned by the effect instance; the stall monitor refreshes it.
class ReportStatusFile {
public:
    static constexpr const char* kMaintenanceThreadName = "StMnt";

    // In the status folder of the per-user folder, or in the given folder.
    explicit ReportStatusFile(std::uint32_t effectId);
    ReportStatusFile(std::uint32_t effectId, const juce::File& folder);
    // Asks a running maintenance task to stop; does not wait for it.
    virtual ~ReportStatusFile();
    ReportStatusFile(const ReportStatusFile&) = delete;
    ReportStatusFile& operator=(const ReportStatusFile&) = delete;

    // Writes the document when a report stands or something was rendered.
    virtual void refresh();
    virtual void setStall(const ReportSummary& summary);
    virtual void clearStall();
    // Starts the clean-up of ended processes' documents when this copy of the plug-in holds
    // the shared resource; false when it did not start it. A thread that cannot be created
    // raises the standard thread error.
    bool startMaintenance();
    // Stops the maintenance and writes the document a last time.
    void finish();

    RenderStatistics& statistics() { return statistics_; }
    const StatusFilePaths& paths() const { return paths_; }
    // The maintenance worker's future; valid once the worker was started.
    std::future<std::int32_t>& maintenance() { return maintenance_; }

private:
    // What the detached worker reads: its own, kept alive by the worker as long as it runs.
    struct MaintenanceTask {
        explicit MaintenanceTask(const StatusFilePaths& paths) : paths(paths) {}
        const StatusFilePaths paths;
        std::atomic<bool> cancel{false};
    };

    StatusFilePaths paths_;
    std::shared_ptr<MaintenanceTask> task_;
    std::future<std::int32_t> maintenance_;
    RenderStatistics statistics_;
    ReportSummary stallSummary_;
};

// The report-status documents of this process (this start and process id, any effect), in
// listing order; an unreadable one gives an empty document.
std::vector<KeyValueDocument> collectStatusDocuments();

} // namespace me
