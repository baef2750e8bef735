#pragma once

#include "platform/lock.h"
#include "runtime/threads/signal.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace me {

class CallContext;
struct ErrorMessageEntry;
struct ReportRecord;
struct StatusRecord;

struct UserNotice {
    std::int32_t kind = 0; // 0, 1 or 2
    std::string title;
    std::string message;
};

// Turns reported errors into short notices, shows one error code at most once in 5000 ms, and
// hands each notice to the host during a host call: through the host's message service, or as
// the return message of a command-entry call. Its effect hands it every UI update.
class UserMessageQueue {
public:
    using Clock = std::function<std::uint64_t()>; // monotonic milliseconds
    static constexpr std::uint64_t kRepeatIntervalMs = 5000;

    // Connects itself to the trace reporter; `effectName` is the name its notices carry.
    explicit UserMessageQueue(std::string effectName, Clock clock = {});
    UserMessageQueue(const UserMessageQueue&) = delete;
    UserMessageQueue& operator=(const UserMessageQueue&) = delete;

    // reason 0: a new report; 1: ignored; 2: announced again (always shown, restarts the time).
    void onErrorReport(CallContext* context, const ReportRecord& report, std::int32_t reason);
    void onRenderStatus(CallContext* context, const StatusRecord& status);
    // Delivers the oldest waiting notice.
    void onUpdateParamUi(CallContext& context);
    void post(CallContext* context, std::string title, std::string message);

    bool shouldShow(std::int32_t code, bool renew);
    std::size_t pending() const;

private:
    void enqueue(CallContext* context, UserNotice notice, ScopedLock& guard);
    void deliver(CallContext& context, ScopedLock& guard);
    std::string title(const ErrorMessageEntry& entry, const std::string& renderParameters) const;

    const std::string effectName_;
    Clock clock_;
    struct RecentCode {
        std::int32_t code;
        std::uint64_t time;
    };
    std::deque<RecentCode> recent_;
    std::deque<UserNotice> notices_;
    mutable Mutex lock_;
    std::unique_ptr<SignalConnection> reportConnection_; // last: unhooked first
};

std::string formatNotice(std::uint32_t code, std::uint32_t detail, const std::string& text,
                         const ErrorMessageEntry& entry);
// Breaks lines before a word that would pass 51 characters; never splits a word.
std::string wrapNoticeText(const std::string& text);
// title, separator and message, cut to at most 255 bytes on a character boundary.
std::string returnMessageText(const std::string& title, const std::string& message);

} // namespace me
