/*
 * Keeps one effect's status document up to date and starts the clean-up of stale ones. A refresh
 * combines the reporter's summary, the stored stall summary and the render statistics, and writes
 * the file when the statistics find something to tell. One process-wide lock covers refreshes and
 * stall changes of all instances, while the maintenance worker runs apart and is steered by a
 * shared cancel flag.
 */
#include "reports/report_status_file.h"

#include "files/shared_resource.h"
#include "messages/platform.h"
#include "platform/folder_listing.h"
#include "platform/process_info.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/time_text.h"
#include "runtime/threads/worker_thread.h"

namespace me {
namespace {

// Every report-status file of the process shares it.
Mutex& statusFilesLock() {
    static Mutex lock;
    return lock;
}

// The names StatusFilePaths gives this process's documents, for any effect id.
juce::String processDocumentsPattern() {
    // Process ids are reused by the system, so the start time is needed as well to keep out
    // documents of an earlier process with the same id.
    const ProcessInfo& process = ProcessInfo::instance();
    return juce::String::fromUTF8(LocalizedText(msg::kStatusFileName)
                                      .argString('d', formatDateTimeMs(process.startMs()))
                                      .argUInt32('i', process.processId())
                                      .argString('p', "*")
                                      .text()
                                      .c_str());
}

} // namespace

ReportStatusFile::ReportStatusFile(std::uint32_t effectId)
    : ReportStatusFile(effectId, defaultStatusFolder()) {}

ReportStatusFile::ReportStatusFile(std::uint32_t effectId, const juce::File& folder)
    : paths_(effectId, folder), task_(std::make_shared<MaintenanceTask>(paths_)) {
    // Creates the function-local mutex before this object is complete, so that a status file with
    // static storage is destroyed before the mutex.
    statusFilesLock();
}

ReportStatusFile::~ReportStatusFile() {
    task_->cancel.store(true);
}

void ReportStatusFile::refresh() {
    if (!paths_.ok)
        return;
    const ScopedLock guard = statusFilesLock().lock();
    ReportSummary summary;
    TraceReporter& reporter = traceReporter();
    // Otherwise the summary stays as constructed, and a stall or the dirty flag alone decides
    // whether a document is written.
    if (reporter.shouldIndicate(true, true))
        summary = reporter.copySummary();
    KeyValueDocument document;
    if (statistics_.write(summary, stallSummary_, document))
        document.writeFile(paths_.ownFile, 3, true);
}

void ReportStatusFile::setStall(const ReportSummary& summary) {
    const ScopedLock guard = statusFilesLock().lock();
    stallSummary_ = summary;
    statistics_.markChanged();
}

void ReportStatusFile::clearStall() {
    const ScopedLock guard = statusFilesLock().lock();
    stallSummary_.withdraw();
    statistics_.markChanged(); // so the next refresh writes the stall's end
}

bool ReportStatusFile::startMaintenance() {
    if (sharedResourceStatus() != kSharedResourceHeld)
        return false;
    // The lambda captures the shared task and not this object, so the worker can outlast the
    // status file and still read its paths and cancel flag.
    return WorkerThread::startDetached(
        kMaintenanceThreadName,
        [task = task_] { cleanStaleStatusFiles(task->paths, task->cancel); }, maintenance_);
}

void ReportStatusFile::finish() {
    // Nothing here sets the flag back, so a worker started after this would find itself cancelled
    // already.
    task_->cancel.exchange(true);
    refresh();
}

std::vector<KeyValueDocument> collectStatusDocuments() {
    std::vector<KeyValueDocument> documents;
    for (const juce::File& file :
         listFolderFiles(defaultStatusFolder(), processDocumentsPattern().toStdString()).files) {
        // A fresh document per file keeps entries of the previous one out of a file that cannot be
        // read.
        KeyValueDocument document;
        static_cast<void>(document.readFile(file)); // an unreadable one is appended, invalid
        documents.push_back(document);
    }
    return documents;
}

} // namespace me
