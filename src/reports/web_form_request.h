#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace me {

class KeyValueDocument;

// A form sent to the problem-report service as one blocking POST: text fields by key, the
// plug-in's version and language, and, when signed, a digest over the field values that lets
// the service check where they come from. Lives for one send.
class WebFormRequest {
public:
    // The reply is read whole; a longer one is refused as unreadable.
    static constexpr std::size_t kMaxReplyBytes = 1 << 20;

    static constexpr const char* kVersionKey = "version";
    static constexpr const char* kLanguageKey = "language";
    static constexpr const char* kDigestKey = "digest";
    static constexpr const char* kAcceptedKey = "accepted";
    static constexpr const char* kMessageKey = "message";
    static constexpr const char* kDetailKey = "detail";

    using ReplyCheck = std::function<bool(const KeyValueDocument& reply)>;

    // The address is the report service's (a setting) followed by path. Without a usable
    // service address the request has none, and sending fails without a connection attempt.
    WebFormRequest(std::string_view path, bool sign);

    bool hasAddress() const { return hasAddress_; }
    const juce::URL& url() const { return url_; }
    const std::map<std::string, std::string>& fields() const { return fields_; }

    // Each stores fields[key] := value as UTF-8, replacing an earlier value of the key.
    void addField(const std::string& key, const juce::String& value);
    void addField(const std::string& key, std::string value);
    void addField(const std::string& key, const std::wstring& value);
    void addField(const std::string& key, const char* value);
    void addField(const std::string& key, const wchar_t* value);
    // The value, or an empty text when the key is missing.
    const char* fieldValue(const std::string& key) const;
    void removeField(const std::string& key);
    void clearFields();

    // Adds the digest of the other fields' values, in key order, behind the shared prefix.
    void sign();
    // The address with the fields, version and language (and digest) as its form-encoded body.
    juce::URL buildQuery();

    // POST with timeoutMs as the deadline of the whole exchange; on success the reply text.
    bool send(const juce::URL& url, int timeoutMs, juce::String& reply);
    // POST without reading a reply.
    bool post(int timeoutMs);
    // Sends, reads the service's answer and lets check judge an accepted reply. message and
    // detail hold the service's texts, or the texts of the failure that ended the exchange.
    bool run(int timeoutMs, juce::String& message, juce::String& detail, const ReplyCheck& check);

    // The outcome of one exchange, finer than send's result. A redirect is never followed: the
    // service moved, and its reply is not read.
    enum class Exchange { kReplied, kNoAddress, kNotConnected, kTimedOut, kTooLarge, kMoved };
    Exchange exchange(const juce::URL& url, int timeoutMs, bool readReply, juce::String& reply);

private:
    juce::URL url_;
    bool hasAddress_ = false;
    bool sign_ = false;
    std::map<std::string, std::string> fields_;
};

// The form encoding of one key or value: letters, digits and "_-.~()" as they are, every other
// byte of the UTF-8 text as '%' and two upper-case hexadecimal digits.
std::string escapeFormText(std::string_view text);

// The digest the service recomputes: SHA-256 of the bytes, in lower-case hexadecimal.
std::string formDigest(std::string_view bytes);

} // namespace me
