#pragma once

// The report files of the effect that this process registered, in the per-user reports folder.
#include "files/report_record.h"

namespace me {

// Sets record.file to this process's report file; true when the reports folder is there or
// could be made. False without a registered effect.
bool buildReportFilePath(ReportRecord& record);

// Loads the newest report file that an earlier run left for the effect, then deletes every
// report file of the effect. False when there was none to load or it could not be read.
[[nodiscard]] bool loadEarlierReport(ReportRecord& record);

} // namespace me
