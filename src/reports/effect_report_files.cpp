/*
 * Supplies the registered effect's id and the reports folder to the general report-file functions.
 */
#include "reports/effect_report_files.h"

#include "effects/effect_registry.h"
#include "files/report_files.h"

namespace me {

bool buildReportFilePath(ReportRecord& record) {
    return buildReportFilePath(record, EffectFactoryRegistry::instance().currentEffectId(),
                               reportsFolder());
}

bool loadEarlierReport(ReportRecord& record) {
    const std::uint32_t effectId = EffectFactoryRegistry::instance().currentEffectId();
    const juce::File folder = reportsFolder();
    // The order matters: without an effect or an existing folder, the search is not started.
    return effectId != 0 && folder.isDirectory() && findNewestReportFile(record, folder, effectId);
}

} // namespace me
