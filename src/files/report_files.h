#pragma once

#include "files/report_record.h"

#include <cstdint>

#include <juce_core/juce_core.h>

namespace me {

// Report files live in the reports folder of the per-user folder, one per process start and
// effect: "<UTC start time with ms>_<effect id>_stall.json". The effect id is the lowest one
// with a registered factory; without one there are no report files.

juce::File reportsFolder();
// The name of this process's report file for the effect.
juce::String reportFileName(std::uint32_t effectId);
// The wildcard that matches every report file name of the effect and nothing else.
juce::String reportSearchPattern(std::uint32_t effectId);

// Sets record.file to the process's report file of the effect in the folder; true when the
// folder is there or could be made. False for effect id 0.
bool buildReportFilePath(ReportRecord& record, std::uint32_t effectId, const juce::File& folder);

// Loads the newest report file that an earlier run left for the effect, then deletes every
// report file of the effect. False when there was none to load or it could not be read.
[[nodiscard]] bool findNewestReportFile(ReportRecord& record, const juce::File& folder,
                                        std::uint32_t effectId);

// Reads a report file into the record; keys that are missing or of another kind read as their
// defaults. False, with the record unchanged, when the file is not a readable document.
[[nodiscard]] bool readReportRecord(ReportRecord& record, const juce::File& file);

} // namespace me
