/*
 * Collects form fields, posts them to the service named in the settings and judges the answer.
 * buildQuery adds the version and language, signs if asked and escapes everything into the body of
 * the request; exchange sends it while a second thread watches the deadline. post ignores the
 * content of the reply, send hands it back as text, and run parses it and turns each failure into
 * a message and a detail.
 */
#include "reports/web_form_request.h"

#include "files/key_value_document.h"
#include "messages/reports.h"
#include "platform/settings.h"
#include "platform/utf8.h"
#include "registration/release_versions.h"
#include "runtime/text/language_name.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/stored_message.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/trace_scope.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <juce_cryptography/juce_cryptography.h>

namespace me {
namespace {

constexpr char kFieldSeparator = '&';
constexpr char kValueSeparator = '=';

// Everything outside this set is percent-escaped. The ranges are spelled out so that the result
// does not depend on the locale.
bool isPlainFormChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '~' || c == '(' || c == ')';
}

// The service address from the settings, joined with path; only http and https are sent to.
bool serviceUrl(std::string_view path, juce::URL& url) {
    juce::String base = juce::String(settingValue(Setting::kReportService)).trim();
    if (!base.startsWithIgnoreCase("http://") && !base.startsWithIgnoreCase("https://"))
        return false;
    // Slashes are trimmed on both sides of the joint, so a base ending in two slashes and a path
    // starting with one still meet in a single slash. An empty path leaves the base without a
    // trailing slash.
    while (base.endsWithChar('/'))
        base = base.dropLastCharacters(1);
    juce::String tail = juce::String::fromUTF8(path.data(), int(path.size()));
    while (tail.startsWithChar('/'))
        tail = tail.substring(1);
    url = juce::URL(tail.isEmpty() ? base : base + "/" + tail);
    return url.isWellFormed();
}

// Cancels a stream when the deadline passes first, so that a peer that stalls anywhere in the
// exchange (connection, headers or body) cannot hold the calling thread past it.
class StreamDeadline {
public:
    StreamDeadline(juce::WebInputStream& stream, std::chrono::steady_clock::time_point deadline)
        : thread_([this, &stream, deadline] { watch(stream, deadline); }) {}
    // Harmless after an explicit finish, because the thread is then no longer joinable.
    ~StreamDeadline() { finish(); }
    StreamDeadline(const StreamDeadline&) = delete;
    StreamDeadline& operator=(const StreamDeadline&) = delete;

    // Stops the watch; afterwards expired() is final and the stream is the caller's alone.
    void finish() {
        {
            // done_ changes under the mutex so that the watch cannot test it, miss the
            // notification and then sleep until the deadline.
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool expired() const { return expired_; }

private:
    void watch(juce::WebInputStream& stream, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        try {
            const TraceScope scope("ThUD");
            setThreadName("MeUploadClock");
            // The predicate absorbs spurious wake-ups. True means finish came first; false means
            // the deadline passed with the exchange still going on.
            if (wake_.wait_until(lock, deadline, [this] { return done_; }))
                return;
        } catch (...) {
            // Without its watch the exchange could hang: end it now instead.
        }
        // Also reached after an exception above, so such an exchange is reported as timed out.
        expired_ = true;
        stream.cancel();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool expired_ = false; // written by the watch, read after finish() joined it
    // Declared last: the thread starts in the constructor and uses the mutex, the condition and
    // both flags at once, so they must exist before it.
    std::thread thread_;
};

// One failure of an upload: its message for the user and its untranslated detail.
bool fail(StoredMessage message, StoredMessage detail, juce::String& outMessage,
          juce::String& outDetail) {
    outMessage = juce::String::fromUTF8(LocalizedText(message).text().c_str());
    outDetail = juce::String::fromUTF8(loadStoredMessage(detail, 0).c_str());
    return false;
}

} // namespace

// Works byte by byte, so a UTF-8 character becomes one escape per byte: "a b&" gives "a%20b%26",
// and the two bytes C3 BC give "%C3%BC". A space becomes %20, not a plus sign.
std::string escapeFormText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte above 127 would be negative and the shift below would index
        // outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (isPlainFormChar(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string formDigest(std::string_view bytes) {
    return juce::SHA256(bytes.data(), bytes.size()).toHexString().toStdString();
}

// serviceUrl fills url_ while hasAddress_ is being initialised, so url_ has to be declared before
// hasAddress_ in the class. A bad address is not reported here but by the first exchange.
WebFormRequest::WebFormRequest(std::string_view path, bool sign)
    : hasAddress_(serviceUrl(path, url_)), sign_(sign) {}

// Adding a key again replaces its value; this holds for all the overloads.
void WebFormRequest::addField(const std::string& key, const juce::String& value) {
    fields_[key] = value.toStdString();
}

void WebFormRequest::addField(const std::string& key, std::string value) {
    fields_[key] = std::move(value);
}

void WebFormRequest::addField(const std::string& key, const std::wstring& value) {
    addField(key, juce::String(value.c_str()));
}

// A string literal converts equally well to juce::String and std::string, so without this overload
// such a call would be ambiguous. Null counts as empty.
void WebFormRequest::addField(const std::string& key, const char* value) {
    addField(key, std::string(value ? value : ""));
}

void WebFormRequest::addField(const std::string& key, const wchar_t* value) {
    addField(key, juce::String(value ? value : L""));
}

// A missing field and an empty one both read as "". The pointer is good only until that field is
// changed or removed.
const char* WebFormRequest::fieldValue(const std::string& key) const {
    const auto found = fields_.find(key);
    return found == fields_.end() ? "" : found->second.c_str();
}

void WebFormRequest::removeField(const std::string& key) {
    fields_.erase(key);
}

void WebFormRequest::clearFields() {
    fields_.clear();
}

// The digest covers the prefix followed by the unescaped values, without keys or separators, in
// the order of fields_: values "a" and "b" after prefix "P" give the digest of "Pab". The old
// digest is removed first, or signing twice would give a different result.
void WebFormRequest::sign() {
    fields_.erase(kDigestKey);
    std::string text = settingValue(Setting::kReportDigestPrefix);
    for (const auto& [key, value] : fields_)
        text += value;
    fields_[kDigestKey] = formDigest(text);
}

WebFormRequest::Exchange WebFormRequest::exchange(const juce::URL& url, int timeoutMs,
                                                  bool readReply, juce::String& reply) {
    reply.clear();
    if (!hasAddress_)
        return Exchange::kNoAddress;

    juce::WebInputStream stream(url, false);
    // A redirect is repeated as a body-less GET that may still announce the form's length, and
    // whatever answers there is not the service: the form reached nobody.
    stream.withConnectionTimeout(timeoutMs).withNumRedirectsToFollow(0);
    // Declared after stream and therefore destroyed before it, so the watch thread is joined while
    // the stream it may cancel still exists. The timeout covers the whole exchange, not just the
    // connection.
    std::optional<StreamDeadline> deadline;
    try {
        deadline.emplace(stream,
                         std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
    } catch (const std::system_error&) {
        return Exchange::kNotConnected; // without its watch the exchange could hang
    }
    const bool connected = stream.connect(nullptr);
    const int status = connected ? stream.getStatusCode() : 0;
    const bool moved = status >= 300 && status <= 399;
    bool tooLarge = false;
    juce::MemoryBlock body;
    if (connected && readReply && !moved) {
        // The announced length only saves a useless download. A length may be unknown or wrong, so
        // the loop also counts what arrives.
        tooLarge = stream.getTotalLength() > std::int64_t(kMaxReplyBytes);
        char chunk[8192];
        while (!tooLarge) {
            const int got = stream.read(chunk, int(sizeof chunk));
            if (got <= 0)
                break;
            // Tested before appending, so body never grows past the limit; a reply of exactly
            // kMaxReplyBytes is accepted.
            tooLarge = body.getSize() + std::size_t(got) > kMaxReplyBytes;
            if (!tooLarge)
                body.append(chunk, std::size_t(got));
        }
    }
    // Must precede expired() and the last look at the stream, both of which the watch may still be
    // changing.
    deadline->finish();

    // Tested first because a cancelled stream can also look like a failed connection or a cut-off
    // reply.
    if (deadline->expired())
        return Exchange::kTimedOut;
    if (moved)
        return Exchange::kMoved;
    if (tooLarge)
        return Exchange::kTooLarge;
    if (!connected || stream.isError())
        return Exchange::kNotConnected;
    // When utf8Text gives no text the reply is empty but still counts as kReplied; run then
    // reports an empty reply.
    if (readReply)
        reply = utf8Text({static_cast<const char*>(body.getData()), body.getSize()})
                    .value_or(juce::String());
    return Exchange::kReplied;
}

// Sends url as given, without adding the fields, version or digest, but still needs a valid
// service address.
bool WebFormRequest::send(const juce::URL& url, int timeoutMs, juce::String& reply) {
    return exchange(url, timeoutMs, true, reply) == Exchange::kReplied;
}

// True means only that an answer came, not that the service accepted the form.
bool WebFormRequest::post(int timeoutMs) {
    juce::String ignored;
    return exchange(buildQuery(), timeoutMs, false, ignored) == Exchange::kReplied;
}

juce::URL WebFormRequest::buildQuery() {
    // Version and language are set before signing so that the digest covers them. They are
    // overwritten on each call, so the request can be built repeatedly.
    fields_[kVersionKey] = kCurrentVersion.toText(true);
    fields_[kLanguageKey] = currentLanguageName();
    if (sign_)
        sign();

    std::string query;
    for (const auto& [key, value] : fields_) {
        if (!query.empty())
            query += kFieldSeparator;
        query += escapeFormText(key);
        // An empty value is sent as the bare key: a = "1" with an empty b gives "a=1&b".
        if (!value.empty()) {
            query += kValueSeparator;
            query += escapeFormText(value);
        }
    }
    return url_.withPOSTData(juce::MemoryBlock(query.data(), query.size()));
}

bool WebFormRequest::run(int timeoutMs, juce::String& message, juce::String& detail,
                         const ReplyCheck& check) {
    juce::String reply;
    switch (exchange(buildQuery(), timeoutMs, true, reply)) {
    case Exchange::kReplied:
        break;
    case Exchange::kNoAddress:
        return fail(msg::kUploadNoService, msg::kUploadNoServiceDetail, message, detail);
    case Exchange::kNotConnected:
        // This outcome, a timeout and a redirect share one message for the user; only the detail
        // tells them apart.
        return fail(msg::kUploadNoConnection, msg::kUploadNoConnectionDetail, message, detail);
    case Exchange::kTimedOut:
        return fail(msg::kUploadNoConnection, msg::kUploadTimedOutDetail, message, detail);
    case Exchange::kTooLarge:
        return fail(msg::kUploadUnreadableReply, msg::kUploadTooLargeDetail, message, detail);
    case Exchange::kMoved:
        return fail(msg::kUploadNoConnection, msg::kUploadMovedDetail, message, detail);
    }
    if (reply.isEmpty())
        return fail(msg::kUploadEmptyReply, msg::kUploadEmptyReplyDetail, message, detail);

    KeyValueDocument document;
    if (!document.parseText(reply))
        return fail(msg::kUploadUnreadableReply, msg::kUploadUnreadableReplyDetail, message,
                    detail);

    const std::optional<bool> accepted = document.getBool(kAcceptedKey);
    const std::optional<juce::String> serviceMessage = document.getString(kMessageKey);
    // Both texts are taken over before the verdict, so a refusal reaches the user in the service's
    // own words and a success carries them too. The detail may be missing; the message may not.
    message = serviceMessage.value_or(juce::String());
    detail = document.getString(kDetailKey, KeyPresence::kOptional).value_or(juce::String());
    if (!accepted || !serviceMessage)
        return fail(msg::kUploadIncompleteReply, msg::kUploadIncompleteReplyDetail, message,
                    detail);
    if (!*accepted)
        return false;
    // Acceptance by the service is not enough: an empty check, or one that returns false, ends in
    // the rejection below, which replaces the service's texts.
    if (check && check(document))
        return true;
    return fail(msg::kUploadRejectedReply, msg::kUploadRejectedReplyDetail, message, detail);
}

} // namespace me
