#pragma once

// The effect's button that opens the problem-report dialog. Its row says whether a report is
// waiting; pressing it with nothing waiting says so in a message box.

#include "params/param_effect.h"
#include "params/param_kinds.h"

#include <functional>
#include <memory>

namespace me {

class ProblemReportState;
class WindowEffect;

class ReportButtonParam final : public ButtonParam,
                                public ParamChangedObserver,
                                public UiUpdateObserver,
                                public CustomUiObserver {
public:
    // The windows the button opens; tests put their own in place.
    struct Windows {
        // True when the report dialog closed with result 1 (the report was sent).
        std::function<bool(WindowEffect&, CallContext&)> showReport;
        std::function<void(WindowEffect&, CallContext&)> showNothingPending;
    };
    static Windows realWindows();

    // Listens to the reporter (when there is one) from construction on.
    explicit ReportButtonParam(ProblemReportState* reports, Windows windows = realWindows());

    void define(ParamEffect& effect, WindowEffect& windows, ParamDef* parent);

    // The custom-UI event of a press: true when the host should refresh the row.
    bool pressed(CallContext& context, const ParamKey& key);
    // Shows on the row whether a report is waiting.
    void refresh(CallContext& context, bool pending);

    void paramChanged(CallContext& context, const ParamKey& key) override;
    void onUpdateParamUi(CallContext& context) override;
    bool customUiEvent(CallContext& context, int, const ParamKey& key) override {
        return pressed(context, key);
    }

private:
    bool pending() const;

    ProblemReportState* reports_;
    Windows windows_;
    WindowEffect* owner_ = nullptr;
    std::unique_ptr<SignalConnection> reporterWatch_;
    ParamChangeFlag changed_;
    std::atomic<int> shown_{-1}; // the pending state on the row: -1 unknown
};

} // namespace me
