/*
 * Checks the default translator and the process-wide slot through which a translator is found. The
 * default one takes over texts that carry a "$$$" key and returns the value after the key, cuts
 * names to a buffer size and writes plain numbers. The slot may hold null, which means the
 * default, and detached workers get the default whatever is installed. Tests that change the slot
 * put the previous pointer back.
 */
#include "runtime/text/message_translator.h"
#include "runtime/threads/worker_thread.h"

#include <future>
#include <gtest/gtest.h>

namespace {

const me::DefaultMessageTranslator translator;

TEST(DefaultMessageTranslator, TakesOverKeyTextsOnly) {
    EXPECT_FALSE(translator.has("$$"));
    EXPECT_FALSE(translator.has("plain text"));
    // The marker must come first; only blanks and an opening parenthesis may precede it, as below.
    EXPECT_FALSE(translator.has("x$$$"));
    EXPECT_TRUE(translator.has("$$$"));
    EXPECT_TRUE(translator.has(" \t$$$/Key=Value"));
    EXPECT_TRUE(translator.has("  ($$$/Key=Value)\n"));
}

TEST(DefaultMessageTranslator, KeyTextGivesItsValue) {
    struct Case {
        const char* text;
        const char* result;
    };
    // The value starts after the first "=", so "a=b" stays whole. Blanks around the text go, but
    // one right after "=" is kept. Without "=", or with nothing after it, the trimmed text itself
    // is the result. The "[[/value]]" marker ends the value, unless it comes right after "=",
    // where it is ordinary text.
    const Case cases[] = {
        {"$$$/Key=The value", "The value"},
        {" ($$$/Key=In parentheses) ", "In parentheses"},
        {"$$$/Key= kept blank ", " kept blank"},
        {"$$$/NoValue", "$$$/NoValue"},
        {"  $$$/EndsInEquals=  ", "$$$/EndsInEquals="},
        {"$$$/Key=Value[[/value]]trailer", "Value"},
        {"$$$/Key=[[/value]]only marker", "[[/value]]only marker"},
        {"$$$/Key=a=b", "a=b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translator.translate(c.text), c.result) << c.text;
}

TEST(DefaultMessageTranslator, NamesAreCutOnCharacterBoundaries) {
    const std::string forty(40, 'n');
    // The size includes a terminating zero, so 32 leaves 31 bytes and 1 leaves none. Zero means no
    // limit.
    EXPECT_EQ(translator.translateName(forty, 32), std::string(31, 'n'));
    EXPECT_EQ(translator.translateName(forty, 0), forty);
    EXPECT_EQ(translator.translateName(forty, 1), "");
    EXPECT_EQ(translator.translateName("short", 32), "short");
    // 30 ASCII bytes and a two-byte character: 32 bytes that do not fit in 31.
    const std::string name = std::string(30, 'a') + "\xc3\xa9";
    EXPECT_EQ(translator.translateName(name, 32), std::string(30, 'a'));
    // Size 5 leaves four bytes: the first three-byte character fits, the second would be split and
    // is dropped whole.
    EXPECT_EQ(translator.translateName("\xe2\x82\xac\xe2\x82\xac", 5), "\xe2\x82\xac");
}

TEST(DefaultMessageTranslator, PlainNumberTexts) {
    EXPECT_EQ(translator.formatInt32(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(translator.formatInt64(-5), "-5");
    EXPECT_EQ(translator.formatUInt64(18446744073709551615u), "18446744073709551615");
    EXPECT_EQ(translator.formatDouble(0.125), "0.125");
}

TEST(MessageTranslator, DefaultIsInstalledAndNullMeansDefault) {
    EXPECT_EQ(&me::messageTranslator(), &me::defaultMessageTranslator());
    me::MessageTranslator* previous = me::messageTranslatorSlot().exchange(nullptr);
    EXPECT_EQ(&me::messageTranslator(), &me::defaultMessageTranslator());
    me::messageTranslatorSlot().store(previous);
}

// A detached worker may outlive the host behind an installed translator: it gets the default.
TEST(MessageTranslator, DetachedWorkersUseTheDefault) {
    // Behaves just like the shared default, so only its address can tell which one was returned.
    me::DefaultMessageTranslator installed;
    me::MessageTranslator* previous = me::messageTranslatorSlot().exchange(&installed);
    const me::MessageTranslator* onWorker = nullptr;
    std::future<std::int32_t> done;
    ASSERT_TRUE(me::WorkerThread::startDetached(
        "TrWrk", [&] { onWorker = &me::messageTranslator(); }, done));
    // The worker writes to a local variable; waiting makes that write visible and finished before
    // it is read.
    done.wait();
    EXPECT_EQ(onWorker, &me::defaultMessageTranslator());
    EXPECT_EQ(&me::messageTranslator(), &installed);
    me::messageTranslatorSlot().store(previous);
}

} // namespace
