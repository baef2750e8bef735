/*
 * Tests a signed web form from its fields to the judgement of the reply, using a local HTTP server
 * in place of the real service. The service address comes from an environment variable, which has
 * to be set before a request is built. exchange() names the transport outcome, while run() goes
 * further: it turns failures into message and detail texts, parses the reply and lets a callback
 * have the last word. submitProblemReport() is tested as a caller of the whole path.
 */
#include "env_override.h"
#include "files/key_value_document.h"
#include "loopback_http_server.h"
#include "messages/reports.h"
#include "registration/release_versions.h"
#include "reports/problem_report_upload.h"
#include "reports/web_form_request.h"
#include "runtime/text/language_name.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/stored_message.h"
#include "ui/gui_session.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::EnvOverride;
using test::LoopbackHttpServer;
using Exchange = WebFormRequest::Exchange;

TEST(WebFormFields, SettersStoreUtf8AndReplaceEarlierValues) {
    EnvOverride service("ME_REPORT_SERVICE", nullptr);
    WebFormRequest request("report", false);
    request.addField("a", juce::String::fromUTF8("gr\xc3\xbc\xc3\x9f"));
    request.addField("b", std::wstring(L"\u00e9t\u00e9"));
    // The cast selects the narrow-character overload. A null pointer is stored as an empty value
    // rather than rejected.
    request.addField("c", static_cast<const char*>(nullptr));
    request.addField("d", L"\u20ac");
    request.addField("a", std::string("second"));
    EXPECT_STREQ(request.fieldValue("a"), "second");
    EXPECT_STREQ(request.fieldValue("b"), "\xc3\xa9t\xc3\xa9");
    EXPECT_STREQ(request.fieldValue("c"), "");
    // Wide text is converted to UTF-8: the single character U+20AC becomes the three bytes e2 82
    // ac.
    EXPECT_STREQ(request.fieldValue("d"), "\xe2\x82\xac");
    EXPECT_STREQ(request.fieldValue("missing"), "");
    request.removeField("a");
    // Checked through fields(), because fieldValue() returns "" both for a missing field and for
    // one that is present but empty.
    EXPECT_EQ(request.fields().count("a"), 0u);
    request.clearFields();
    EXPECT_TRUE(request.fields().empty());
}

TEST(WebFormFields, EscapingMatchesTheFrameworkParameterForm) {
    // Mixes spaces, separators, brackets, unreserved marks, a two-byte character, control
    // characters and quotes, so a difference in any of these classes shows up.
    const std::string text = "a b&c=d+e%f(g)h*i~j_k-l.m/n?\xc3\xa9\n\t\"'";
    EXPECT_EQ(
        escapeFormText(text),
        juce::URL::addEscapeChars(juce::String::fromUTF8(text.c_str()), true, true).toStdString());
    // A space becomes %20 here, not the plus sign that many form encoders write.
    EXPECT_EQ(escapeFormText("a b&c"), "a%20b%26c");
}

TEST(WebFormFields, DigestIsSha256InLowerCaseHex) {
    EXPECT_EQ(formDigest("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The digest covers the prefix followed by the values, without their keys. With alpha replaced by
// 3 and zeta at 1, key order gives "Mq" + "3" + "1", whatever the order of the addField calls.
TEST(WebFormFields, SignDigestsThePrefixAndValuesInKeyOrderOnce) {
    EnvOverride service("ME_REPORT_SERVICE", nullptr);
    WebFormRequest request("report", true);
    request.addField("zeta", std::string("1"));
    request.addField("alpha", std::string("2"));
    request.addField("alpha", std::string("3"));
    request.sign();
    EXPECT_EQ(request.fieldValue("digest"), formDigest("Mq31"));
    request.sign(); // an earlier digest never enters its own
    EXPECT_EQ(request.fieldValue("digest"), formDigest("Mq31"));

    // The request already exists at this point, so the prefix must be read on every sign() and not
    // kept from construction.
    EnvOverride prefix("ME_REPORT_DIGEST_PREFIX", "Zz");
    request.sign();
    EXPECT_EQ(request.fieldValue("digest"), formDigest("Zz31"));
}

// An empty address, two unsupported schemes and an address without a scheme are all refused before
// any connection is tried.
TEST(WebFormFields, WithoutAUsableServiceAddressNothingIsSent) {
    LoopbackHttpServer server;
    for (const char* address : {"", "file:///tmp/report", "ftp://127.0.0.1/", "127.0.0.1"}) {
        EnvOverride service("ME_REPORT_SERVICE", address);
        WebFormRequest request("report", true);
        EXPECT_FALSE(request.hasAddress()) << address;
        // Starts with old text to show that exchange() empties the reply even when it gives up at
        // once.
        juce::String reply = "stale";
        EXPECT_EQ(request.exchange(request.buildQuery(), 2000, true, reply), Exchange::kNoAddress);
        EXPECT_TRUE(reply.isEmpty());
    }
    EXPECT_TRUE(server.requests().empty());
}

class WebFormExchange : public ::testing::Test {
protected:
    // The path starts with a slash and the service address ends with one; the target checked
    // further down shows that they are joined with a single slash.
    WebFormRequest makeRequest(bool sign = true) { return WebFormRequest("/api/report", sign); }

    // Must stay declared before the override, which reads the server's address: members are
    // initialised in declaration order.
    LoopbackHttpServer server;
    EnvOverride service{"ME_REPORT_SERVICE", (server.baseUrl() + "/").c_str()};
};

TEST_F(WebFormExchange, SendsTheFormFieldByField) {
    server.replyWith(200, R"({"accepted":true})");
    WebFormRequest request = makeRequest();
    request.addField("problemReport", std::string("line 1\nline 2 & more = 100%"));
    request.addField("reportComment", std::string());
    juce::String reply;
    ASSERT_EQ(request.exchange(request.buildQuery(), 5000, true, reply), Exchange::kReplied);
    EXPECT_EQ(reply, R"({"accepted":true})");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/report");
    EXPECT_EQ(sent.headers.at("content-type"), "application/x-www-form-urlencoded");

    const std::string version = kCurrentVersion.toText(true);
    const std::string language = currentLanguageName();
    // An empty language would be sent as a bare key and would not equal the Field built below, so
    // this precondition is checked first.
    ASSERT_FALSE(language.empty());
    using Field = std::pair<std::string, std::optional<std::string>>;
    const auto fields = sent.formFields();
    // Two fields were added by the test; the request itself supplies digest, language and version.
    // They are sent in key order, which is what the indexes below rely on.
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0].first, "digest");
    EXPECT_EQ(fields[1], Field("language", language));
    EXPECT_EQ(fields[2], Field("problemReport", "line 1\nline 2 & more = 100%"));
    EXPECT_EQ(fields[3], Field("reportComment", std::nullopt)); // an empty value: its key alone
    EXPECT_EQ(fields[4], Field("version", version));
    // The digest is taken over the unescaped values. The empty comment adds nothing to it, and the
    // digest field itself is left out.
    EXPECT_EQ(fields[0].second,
              formDigest("Mq" + language + "line 1\nline 2 & more = 100%" + version));
    // Looks at the raw body, since the parsed fields alone would not show where an empty value's
    // equals sign is missing.
    EXPECT_NE(sent.body.find("reportComment&version="), std::string::npos);
}

TEST_F(WebFormExchange, ReplyTextIsReadWhole) {
    // 200,000 characters plus 11 for the JSON around them. Comparing the full text would expose a
    // reply that was cut off after a first read.
    const std::string body = "{\"text\":\"" + std::string(200000, 'x') + "\"}";
    server.replyWith(200, body);
    WebFormRequest request = makeRequest();
    juce::String reply;
    ASSERT_TRUE(request.send(request.buildQuery(), 5000, reply));
    EXPECT_EQ(reply.toStdString(), body);
}

TEST_F(WebFormExchange, StallsEndAtTheDeadline) {
    // Connected but silent, and a body that trickles: the deadline covers the whole exchange.
    for (const bool trickle : {false, true}) {
        trickle ? server.trickle() : server.neverReply();
        WebFormRequest request = makeRequest();
        juce::String reply;
        EXPECT_EQ(request.exchange(request.buildQuery(), 300, true, reply), Exchange::kTimedOut);
        // In the trickling case some bytes have already arrived; they are thrown away, so a caller
        // never gets half a reply.
        EXPECT_TRUE(reply.isEmpty());
    }
    // Both requests reached the server, so the timeouts happened while waiting for the reply and
    // not while connecting.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(WebFormExchange, AReplyBeyondTheCapIsRefused) {
    // Announced up front, or only found out while reading.
    for (const bool announce : {true, false}) {
        // Eight times the cap leaves plenty of data unread when the limit is hit, and the generous
        // timeout keeps kTimedOut from being the result.
        server.sendHugeReply(8 * WebFormRequest::kMaxReplyBytes, announce);
        WebFormRequest request = makeRequest();
        juce::String reply;
        EXPECT_EQ(request.exchange(request.buildQuery(), 10000, true, reply), Exchange::kTooLarge);
        EXPECT_TRUE(reply.isEmpty());
    }
}

TEST_F(WebFormExchange, SubmitProblemReportSendsTheReportAndTheComment) {
    server.replyWith(200, R"({"accepted":true,"message":"Thank you","caseId":"C-2041"})");
    ReportRecord report;
    report.reportText = juce::String::fromUTF8("Problem report\nErr\xc3\xb6r 10005");
    juce::String caseId, message, detail;
    EXPECT_TRUE(submitProblemReport(report, "it froze", caseId, message, detail));
    EXPECT_EQ(caseId, "C-2041");
    EXPECT_EQ(message, "Thank you");
    // The busy cursor and the GUI session must both be released by the time the call returns.
    EXPECT_FALSE(BusyCursorScope::isBusy());
    EXPECT_EQ(GuiSession::activeCount(), 0);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/report");
    EXPECT_EQ(requests[0].formField("problemReport"), "Problem report\nErr\xc3\xb6r 10005");
    EXPECT_EQ(requests[0].formField("reportComment"), "it froze");
    EXPECT_TRUE(requests[0].formField("digest").has_value());

    // The body is judged even under status 500: its message and detail reach the caller instead of
    // a general transport text.
    server.replyWith(500, R"({"accepted":false,"message":"Try later","detail":"maintenance"})");
    // Cleared because the first call left "C-2041" here; otherwise the check below could not tell
    // an old id from a new one.
    caseId.clear();
    EXPECT_FALSE(submitProblemReport(report, "", caseId, message, detail));
    EXPECT_TRUE(caseId.isEmpty());
    EXPECT_EQ(message, "Try later");
    EXPECT_EQ(detail, "maintenance");
}

TEST(WebFormClosedPort, NoListenerIsNoConnection) {
    std::string address;
    {
        // Starting and stopping a server yields a port that was free a moment ago, so nothing
        // should be listening when the request connects.
        LoopbackHttpServer gone;
        address = gone.baseUrl();
    }
    EnvOverride service("ME_REPORT_SERVICE", address.c_str());
    WebFormRequest request("report", true);
    juce::String reply;
    EXPECT_EQ(request.exchange(request.buildQuery(), 5000, true, reply), Exchange::kNotConnected);
}

// Expected messages are loaded as localized texts, while details go through loadStoredMessage() in
// the next helper. Use the one that matches the kind of text being compared.
juce::String messageOf(StoredMessage message) {
    return juce::String::fromUTF8(LocalizedText(message).text().c_str());
}

juce::String detailOf(StoredMessage detail) {
    return juce::String::fromUTF8(loadStoredMessage(detail, 0).c_str());
}

TEST_F(WebFormExchange, ARedirectIsTheServiceMovedAndIsNotFollowed) {
    // The new address would accept the report at once: taking its reply would acknowledge a
    // report the service never saw.
    LoopbackHttpServer elsewhere;
    elsewhere.replyWith(200, R"({"accepted":true,"message":"Thanks","caseId":"C-9"})");
    for (const int status : {301, 302, 303, 307, 308}) {
        server.redirectTo(status, elsewhere.baseUrl() + "/api/report");
        WebFormRequest request = makeRequest();
        juce::String reply = "stale";
        EXPECT_EQ(request.exchange(request.buildQuery(), 20000, true, reply), Exchange::kMoved)
            << status;
        EXPECT_TRUE(reply.isEmpty()) << status;

        juce::String message, detail, caseId;
        // This callback would accept the other server's answer, so a redirect that was followed
        // would make run() return true and fill in the case id.
        EXPECT_FALSE(request.run(20000, message, detail, [&](const KeyValueDocument& answer) {
            caseId = answer.getString("caseId").value_or(juce::String());
            return !caseId.isEmpty();
        })) << status;
        // The user sees the same message as for a lost connection; only the detail says that the
        // service has moved.
        EXPECT_EQ(message, messageOf(msg::kUploadNoConnection)) << status;
        EXPECT_EQ(detail, detailOf(msg::kUploadMovedDetail)) << status;
        EXPECT_TRUE(caseId.isEmpty()) << status;
    }
    // Five statuses, each tried once with exchange() and once with run(), make ten requests.
    EXPECT_EQ(server.requests().size(), 10u);
    EXPECT_TRUE(elsewhere.requests().empty());
}

// The body is a borrowed pointer, so any string built at run time has to outlive the table of
// cases.
struct ReplyCase {
    const char* name;
    const char* body;
    bool result;
    juce::String message;
    juce::String detail;
};

TEST_F(WebFormExchange, RunJudgesTheReply) {
    // Nested past what the parser's recursion can take, behind a quote that hides it from a
    // count that knows only double-quoted strings.
    const std::string hiddenNesting = R"({"accepted":true,"message":['"',)" +
                                      std::string(200000, '[') + std::string(200000, ']') + "]}";
    // The cases follow the stages of judgement: no text, text that is not a JSON object, an object
    // without a boolean accepted flag, a refusal, and last the callback. A list parses but still
    // counts as unreadable, because it is not an object.
    const ReplyCase cases[] = {
        {"accepted", R"({"accepted":true,"message":"Thanks","caseId":"C-17"})", true, "Thanks", ""},
        {"refused", R"({"accepted":false,"message":"Refused","detail":"quota"})", false, "Refused",
         "quota"},
        {"empty object", "{}", false, messageOf(msg::kUploadIncompleteReply),
         detailOf(msg::kUploadIncompleteReplyDetail)},
        {"flag of another kind", R"({"accepted":"yes","message":"m"})", false,
         messageOf(msg::kUploadIncompleteReply), detailOf(msg::kUploadIncompleteReplyDetail)},
        {"list", "[1,2]", false, messageOf(msg::kUploadUnreadableReply),
         detailOf(msg::kUploadUnreadableReplyDetail)},
        {"malformed", "{\"accepted\":tru", false, messageOf(msg::kUploadUnreadableReply),
         detailOf(msg::kUploadUnreadableReplyDetail)},
        {"hidden nesting", hiddenNesting.c_str(), false, messageOf(msg::kUploadUnreadableReply),
         detailOf(msg::kUploadUnreadableReplyDetail)},
        {"empty", "", false, messageOf(msg::kUploadEmptyReply),
         detailOf(msg::kUploadEmptyReplyDetail)},
        // Bytes that are not UTF-8 never become a text, so nothing readable arrived.
        {"not text", "{\"accepted\":true,\"message\":\"\xC3\"}", false,
         messageOf(msg::kUploadEmptyReply), detailOf(msg::kUploadEmptyReplyDetail)},
        {"no case id", R"({"accepted":true,"message":"Thanks"})", false,
         messageOf(msg::kUploadRejectedReply), detailOf(msg::kUploadRejectedReplyDetail)},
    };
    for (const ReplyCase& c : cases) {
        server.replyWith(200, c.body);
        WebFormRequest request = makeRequest();
        // Both texts start out stale, so each outcome has to overwrite them. The accepted case
        // even expects an empty detail.
        juce::String message = "stale", detail = "stale", caseId;
        const bool result = request.run(5000, message, detail, [&](const KeyValueDocument& reply) {
            // Runs only for an accepted reply, so the id stays empty in the other cases. Returning
            // false here turns an accepted reply without an id into a rejected one.
            caseId = reply.getString("caseId").value_or(juce::String());
            return caseId.isNotEmpty();
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(detail, c.detail) << c.name;
        EXPECT_EQ(caseId, c.result ? "C-17" : "") << c.name;
    }
}

TEST_F(WebFormExchange, RunNamesTransportFailures) {
    const auto run = [&](int timeoutMs) {
        WebFormRequest request = makeRequest();
        juce::String message, detail;
        // The callback agrees to everything, so a false result can only come from the transport.
        EXPECT_FALSE(request.run(timeoutMs, message, detail, [](auto&) { return true; }));
        return std::make_pair(message, detail);
    };
    server.neverReply();
    EXPECT_EQ(run(300), std::make_pair(messageOf(msg::kUploadNoConnection),
                                       detailOf(msg::kUploadTimedOutDetail)));
    server.sendHugeReply(2 * WebFormRequest::kMaxReplyBytes, false);
    EXPECT_EQ(run(10000), std::make_pair(messageOf(msg::kUploadUnreadableReply),
                                         detailOf(msg::kUploadTooLargeDetail)));
    {
        // Takes the place of the fixture's address while the server keeps running; the unchanged
        // request count then proves that nothing was sent.
        EnvOverride none("ME_REPORT_SERVICE", nullptr);
        const std::size_t before = server.requests().size();
        EXPECT_EQ(run(10000), std::make_pair(messageOf(msg::kUploadNoService),
                                             detailOf(msg::kUploadNoServiceDetail)));
        EXPECT_EQ(server.requests().size(), before);
    }
}

} // namespace
} // namespace me
