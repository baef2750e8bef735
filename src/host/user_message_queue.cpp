/*
 * Takes error reports and render statuses, filters out codes seen recently, formats the rest as
 * notices and queues them. A notice leaves the queue during a host call, either right after it is
 * queued or at a later parameter UI update, and goes to the message service or, failing that, into
 * the output data of a command-entry call. One lock guards both the recent codes and the waiting
 * notices; deliver() lets go of it before it calls the host.
 */
#include "host/user_message_queue.h"

#include "files/report_record.h"
#include "host/call_context.h"
#include "host/trace_reporter_hooks.h"
#include "messages/host.h"
#include "registration/release_versions.h"
#include "runtime/errors/error_context.h"
#include "runtime/errors/error_messages.h"
#include "runtime/errors/problem_type_text.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/string_helpers.h"

#include <chrono>
#include <cstring>

namespace me {

namespace {

constexpr std::size_t kWrapColumn = 51;

std::uint64_t steadyMilliseconds() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

// Problem types other than 0 and 1, negative ones included, become kind 2, the kind that sets the
// error flag in deliver().
std::int32_t noticeKind(std::int32_t problemType) {
    return problemType == 0 ? 0 : problemType == 1 ? 1 : 2;
}

// Length of a UTF-8 sequence from its first byte: 0xE2 shifted right by 4 is 0xE, so 3.
// Continuation and invalid bytes count as 1, which keeps the loop in wrapNoticeText() moving
// forward.
std::size_t utf8Length(unsigned char lead) {
    return lead < 0x80           ? 1
           : (lead >> 5) == 0x6  ? 2
           : (lead >> 4) == 0xE  ? 3
           : (lead >> 3) == 0x1E ? 4
                                 : 1;
}

} // namespace

UserMessageQueue::UserMessageQueue(std::string effectName, Clock clock)
    : effectName_(std::move(effectName)), clock_(clock ? std::move(clock) : steadyMilliseconds) {
    // Connected only once the other members exist, so a report that arrives straight away finds
    // the lock and both queues ready.
    reportConnection_ = connectToTraceReporter(*this);
}

// Asking also records: a true answer counts the code as shown from now on, so call this only when
// a notice will follow.
bool UserMessageQueue::shouldShow(std::int32_t code, bool renew) {
    ScopedLock guard = lock_.lock();
    const std::uint64_t now = clock_();
    // Strictly greater, so a code exactly 5000 ms old still blocks a repeat.
    std::erase_if(recent_, [now](const RecentCode& r) { return now - r.time > kRepeatIntervalMs; });
    for (RecentCode& r : recent_) {
        if (r.code != code)
            continue;
        // A blocked repeat leaves the time alone: a code shown at 0 and repeated at 3000 can be
        // shown again at 5001, not only at 8001.
        if (!renew)
            return false;
        r.time = now;
        return true;
    }
    recent_.push_back({code, now});
    return true;
}

std::size_t UserMessageQueue::pending() const {
    ScopedLock guard = lock_.lock();
    return notices_.size();
}

std::string UserMessageQueue::title(const ErrorMessageEntry& entry,
                                    const std::string& renderParameters) const {
    const bool withRender = !renderParameters.empty();
    LocalizedText text(withRender ? msg::kNoticeTitleWithRender : msg::kNoticeTitle);
    text.argString('n', effectName_)
        .argString('v', kPluginVersion.toText())
        .argStoredText('e', problemTypeText(entry.problemType, 2));
    if (withRender)
        text.argString('s', renderParameters);
    return text.text();
}

void UserMessageQueue::onErrorReport(CallContext* context, const ReportRecord& report,
                                     std::int32_t reason) {
    const ErrorRecord& error = report.error;
    // Reason 1 is tested first, so an ignored report leaves the recent codes untouched.
    if (reason == 1 || !shouldShow(static_cast<std::int32_t>(error.code), reason == 2))
        return;
    // Formatted before the lock is taken, so other threads are not held up by the text work.
    UserNotice notice{noticeKind(error.message->problemType),
                      title(*error.message, report.renderParameters),
                      formatNotice(error.code, error.detail, error.text, *error.message)};
    ScopedLock guard = lock_.lock();
    enqueue(context, std::move(notice), guard);
}

void UserMessageQueue::onRenderStatus(CallContext* context, const StatusRecord& status) {
    // Shares the recent codes with onErrorReport(): a code shown through one blocks it in the
    // other for the interval.
    if (!shouldShow(static_cast<std::int32_t>(status.code), false))
        return;
    UserNotice notice{noticeKind(status.message->problemType), title(*status.message, {}),
                      formatNotice(status.code, kNoDetail, status.text, *status.message)};
    ScopedLock guard = lock_.lock();
    enqueue(context, std::move(notice), guard);
}

void UserMessageQueue::post(CallContext* context, std::string title, std::string message) {
    ScopedLock guard = lock_.lock();
    // No repeat check here, so equal posts are all queued; kind 0 never sets the error flag.
    enqueue(context, {0, std::move(title), std::move(message)}, guard);
}

void UserMessageQueue::onUpdateParamUi(CallContext& context) {
    ScopedLock guard = lock_.lock();
    if (!notices_.empty())
        deliver(context, guard);
}

// The caller holds the lock through guard. Delivery takes the front of the queue, so an older
// waiting notice goes out first and the new one may stay behind. Without a host call the notice
// just waits.
void UserMessageQueue::enqueue(CallContext* context, UserNotice notice, ScopedLock& guard) {
    notices_.push_back(std::move(notice));
    if (context && context->isHostCall())
        deliver(*context, guard);
}

// Needs the lock held and a non-empty queue. The lock is no longer held on return, so callers must
// not touch the queue afterwards.
void UserMessageQueue::deliver(CallContext& context, ScopedLock& guard) {
    UserNotice notice = std::move(notices_.front());
    notices_.pop_front();
    // From here on only the local notice is used, so other threads can queue notices while the
    // host shows this one.
    guard.release();
    notice.message = wrapNoticeText(notice.message);

    abi::slot::ShowMessage::Pointer show = nullptr;
    {
        // A missing message service is reported as an error by the lookup, yet a fallback follows
        // below; the scope confines that error to this block.
        ErrorScope dropped(PendingError::kDrop);
        show = serviceFunction<abi::slot::ShowMessage>(
            context.services().get(abi::service::kMessages));
    }
    if (show) {
        show(notice.kind == 0 ? 1 : 2, notice.title.c_str(), notice.message.c_str());
    } else if (context.fromCommandEntry() && context.outData()) {
        const std::string text = returnMessageText(notice.title, notice.message);
        auto* field = static_cast<unsigned char*>(context.outData()) + abi::output::kReturnMessage;
        // returnMessageText() leaves one byte of the field free, so the terminator below still
        // fits.
        std::memcpy(field, text.data(), text.size());
        field[text.size()] = 0;
        if (notice.kind == 2)
            abi::orFlags(context.outData(), abi::output::kFlags, abi::output::kFlagErrorMessage);
    }
}

std::string formatNotice(std::uint32_t code, std::uint32_t detail, const std::string& text,
                         const ErrorMessageEntry& entry) {
    // Only the message with a detail has a use for 'r'; the argument is supplied in both cases.
    LocalizedText message(detail == kNoDetail ? msg::kNoticeMessage : msg::kNoticeMessageDetail);
    message.argString('t', text)
        .argInt32('c', static_cast<std::int32_t>(code), 1)
        .argInt32('r', static_cast<std::int32_t>(detail), 1);
    // Hint kind 1 counts only together with problem type 2; with another type it falls through to
    // the default hint.
    const StoredMessage hint = (entry.hintKind == 1 && entry.problemType == 2)
                                   ? msg::kNoticeHintReport
                               : entry.hintKind == 2 ? msg::kNoticeHintSettings
                                                     : msg::kNoticeHintDefault;
    return message.text() + "\n" + LocalizedText(hint).text();
}

// Collects a word until a blank or newline ends it, then putWord() decides whether it still fits.
// Lengths count characters, not bytes, so accented text wraps at the same width as plain text.
std::string wrapNoticeText(const std::string& text) {
    std::string result, word;
    std::size_t wordLength = 0, lineLength = 0;
    auto putWord = [&] {
        // With 48 characters on the line, a 5-character word makes 53 and moves to the next line.
        // The test for a non-empty line stops an overlong word from leaving an empty line before
        // it.
        if (wordLength + lineLength > kWrapColumn && lineLength > 0) {
            result += '\n';
            lineLength = 0;
        }
        result += word;
        lineLength += wordLength;
        word.clear();
        wordLength = 0;
    };
    for (std::size_t i = 0; i < text.size();) {
        // Limits a sequence cut off at the end of the text to the bytes that are there.
        const std::size_t n =
            std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        const char c = text[i];
        // Blanks are copied and counted, never replaced by the break, so a wrapped line keeps its
        // trailing blank.
        if (n == 1 && (c == ' ' || c == '\t')) {
            putWord();
            result += c;
            ++lineLength;
        } else if (n == 1 && c == '\n') {
            putWord();
            result += '\n';
            lineLength = 0;
        } else {
            word.append(text, i, n);
            ++wordLength;
        }
        i += n;
    }
    // The last word has no blank after it to flush it.
    if (wordLength > 0)
        putWord();
    return result;
}

std::string returnMessageText(const std::string& title, const std::string& message) {
    const std::string joined = title + LocalizedText(msg::kNoticeSeparator).text() + message;
    return std::string(utf8Prefix(joined, abi::output::kReturnMessageSize - 1));
}

} // namespace me
