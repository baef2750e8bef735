#include "host/trace_reporter_hooks.h"

#include "host/user_message_queue.h"
#include "reports/trace_reporter.h"

namespace me {
namespace {

class QueueListener final : public ReportListener {
public:
    explicit QueueListener(UserMessageQueue& queue) : queue_(queue) {}

    void onErrorReport(CallContext* context, const ReportRecord& report,
                       std::int32_t reason) override {
        queue_.onErrorReport(context, report, reason);
    }
    void onRenderStatus(CallContext* context, const StatusRecord& status) override {
        queue_.onRenderStatus(context, status);
    }

private:
    UserMessageQueue& queue_;
};

} // namespace

void reportThreadErrorsNow(CallContext& context, ErrorContext& errors) {
    traceReporter().reportThreadErrors(&context, errors);
}

std::unique_ptr<SignalConnection> connectToTraceReporter(UserMessageQueue& queue) {
    auto listener = std::make_unique<QueueListener>(queue);
    traceReporter().connect(*listener, 0);
    return listener;
}

} // namespace me
