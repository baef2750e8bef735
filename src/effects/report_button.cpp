/*
 * Ties a button row to the state of the problem reports. The reporter's signal, parameter changes,
 * UI updates and presses lead to refresh, which writes the label and marks a change when the shown
 * state differs. A press opens one of two windows through replaceable functions. define has to run
 * before a press can have an effect, because it supplies the owner window.
 */
#include "effects/report_button.h"

#include "effects/effect_param_keys.h"
#include "effects/instance_services.h"
#include "host/call_context.h"
#include "messages/effect_params.h"
#include "runtime/text/localized_text.h"
#include "runtime/threads/signal.h"
#include "ui/message_box.h"
#include "ui/problem_report_dialog.h"
#include "ui/window_effect.h"

namespace me {

namespace {

juce::String stored(StoredMessage message) {
    return juce::String::fromUTF8(LocalizedText(message).text().c_str());
}

} // namespace

ReportButtonParam::Windows ReportButtonParam::realWindows() {
    Windows windows;
    windows.showReport = [](WindowEffect& effect, CallContext& context) {
        return showProblemReport(effect, context);
    };
    windows.showNothingPending = [](WindowEffect& effect, CallContext& context) {
        MessageBox box(effect.lookAndFeel(), stored(msg::kNoReportTitle),
                       stored(msg::kNoReportMessage), MessageBox::kAcknowledge);
        box.addAcknowledgeButton(MessageBox::kAcknowledge);
        box.runModal(effect.ownerInfo(context));
    };
    return windows;
}

ReportButtonParam::ReportButtonParam(ProblemReportState* reports, Windows windows)
    : reports_(reports), windows_(std::move(windows)) {
    // The callback captures this object, which holds the connection as a member. A signal without
    // a call context uses the thread's own.
    if (reports_)
        reporterWatch_ = reports_->watch([this](CallContext* context) {
            refresh(context ? *context : threadCallContext(), pending());
        });
}

void ReportButtonParam::define(ParamEffect& effect, WindowEffect& windows, ParamDef* parent) {
    const ParamKey& key = effectKey(EffectKey::kReportButton);
    init(parent, key, key.name(), LocalizedText(msg::kReportButtonLabel).text(), 0);
    owner_ = &windows;
    effect.paramChangedObservers.connect(static_cast<ParamChangedObserver&>(*this), 0);
    effect.uiUpdateObservers.connect(static_cast<UiUpdateObserver&>(*this), 0);
    effect.customUiObservers.connect(static_cast<CustomUiObserver&>(*this), 0);
}

bool ReportButtonParam::pending() const {
    return reports_ && reports_->pending();
}

// Presses of other parameters' rows are turned away by the key test. If the report dialog returns
// false, the report is not acknowledged and the row is not refreshed.
bool ReportButtonParam::pressed(CallContext& context, const ParamKey& key) {
    if (key != this->key() || !owner_)
        return false;
    if (pending()) {
        if (!windows_.showReport || !windows_.showReport(*owner_, context))
            return false;
        reports_->acknowledge();
    } else if (windows_.showNothingPending) {
        windows_.showNothingPending(*owner_, context);
    }
    // Asks for the pending state again, since acknowledging or a new report may have changed it
    // while the window was open.
    refresh(context, pending());
    return changed_.take();
}

void ReportButtonParam::refresh(CallContext& context, bool pendingNow) {
    const int state = pendingNow ? 1 : 0;
    // The exchange stores the new state and yields the old one in a single atomic step. As the
    // state starts at -1, the first refresh marks a change; a repeat of the same state does not,
    // though the label is still written.
    if (shown_.exchange(state) != state)
        changed_.mark();
    setDisplayName(
        context,
        LocalizedText(pendingNow ? msg::kReportButtonPending : msg::kReportButtonNone).text());
}

void ReportButtonParam::paramChanged(CallContext& context, const ParamKey& key) {
    if (key == this->key())
        refresh(context, pending());
}

void ReportButtonParam::onUpdateParamUi(CallContext& context) {
    const bool pendingNow = pending();
    // A waiting report updates the row even while it is hidden; with none waiting, a hidden row is
    // left alone.
    if (pendingNow || isVisible(context))
        refresh(context, pendingNow);
}

} // namespace me
