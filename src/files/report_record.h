#pragma once

#include "runtime/errors/error_context.h"

#include <cstdint>
#include <string>

#include <juce_core/juce_core.h>

namespace me {

// One problem report: the error, its texts, and whether it stands. A record with a file keeps
// that file in step with its pending flag (write).
struct ReportRecord {
    ErrorRecord error;
    std::string renderParameters;
    juce::String reportText;
    juce::String file; // the report file of the stall monitor's record; empty otherwise
    bool pending = false;
    std::int32_t changes = 0; // every change of pending
    std::int32_t written = 0; // changes when the file was last brought up to date

    void withdraw() {
        if (pending) {
            pending = false;
            ++changes;
        }
    }
    // Saves the record to its file while it is pending and deletes the file once withdrawn;
    // does nothing when nothing changed since the last write. Failures are not reported.
    void write();
};

} // namespace me
