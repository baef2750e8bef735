#include "files/key_value_document.h"
#include "test_support.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace me {
namespace {

juce::File fileAt(const std::filesystem::path& path) {
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

KeyValueDocument sampleDocument() {
    KeyValueDocument doc;
    doc.setInt("int", 2);
    doc.setInt("wide", 0x1FF);
    doc.setInt64("big", std::int64_t{1} << 40);
    doc.setFloat("float", 2.5f);
    doc.setBool("bool", true);
    doc.setString("text", std::string("grüße"));
    KeyValueDocument nested;
    nested.setInt("inner", 7);
    doc.setObject("object", nested);
    return doc;
}

TEST(KeyValueDocument, GettersAcceptOnlyTheirKinds) {
    const KeyValueDocument doc = sampleDocument();
    KeyValueProblemFlags flags;
    KeyValueDocument reader = doc;
    reader.setProblemFlags(&flags);

    float f = 0;
    EXPECT_FALSE(reader.getFloat("int", f, false, 9.0f)) << "an integer is not a float";
    EXPECT_EQ(f, 9.0f);
    EXPECT_EQ(flags.wrongKind, 1);
    EXPECT_EQ(flags.missing, 0);

    std::int32_t i = 0;
    EXPECT_TRUE(reader.getInt("int", i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(reader.getInt("big", i, false, -1));
    EXPECT_EQ(i, -1);

    std::int64_t i64 = 0;
    EXPECT_TRUE(reader.getInt64("int", i64));
    EXPECT_EQ(i64, 2);
    EXPECT_TRUE(reader.getInt64("big", i64));
    EXPECT_EQ(i64, std::int64_t{1} << 40);

    std::uint8_t byte = 0;
    EXPECT_TRUE(reader.getByte("wide", byte));
    EXPECT_EQ(byte, 0xFF);

    EXPECT_TRUE(reader.getFloat("float", f));
    EXPECT_EQ(f, 2.5f);
    bool b = false;
    EXPECT_TRUE(reader.getBool("bool", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(reader.getBool("text", b, true, false)) << "optional does not excuse a wrong kind";

    std::string text;
    EXPECT_TRUE(reader.getStdString("text", text));
    EXPECT_EQ(text, "grüße");
    juce::String value;
    EXPECT_TRUE(reader.getValueText("object", value));
    EXPECT_EQ(value, "{\"inner\": 7}");
}

TEST(KeyValueDocument, EveryIntReadsBackAsAnInt) {
    // JUCE's reader keeps the smallest int (a detail of 0x80000000) as a 64-bit integer.
    KeyValueDocument doc;
    doc.setInt("least", std::numeric_limits<std::int32_t>::min());
    doc.setInt("most", std::numeric_limits<std::int32_t>::max());
    doc.setInt64("wider", std::int64_t{1} << 31);
    juce::String text;
    ASSERT_TRUE(doc.toText(text, 3, true));
    KeyValueDocument read;
    ASSERT_TRUE(read.parseText(text));
    KeyValueProblemFlags flags;
    read.setProblemFlags(&flags);
    std::int32_t i = 0;
    EXPECT_TRUE(read.getInt("least", i));
    EXPECT_EQ(i, std::numeric_limits<std::int32_t>::min());
    EXPECT_TRUE(read.getInt("most", i));
    EXPECT_EQ(i, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(flags.wrongKind, 0);
    EXPECT_FALSE(read.getInt("wider", i, false, 7)) << "beyond 32 bits is the wrong kind";
    EXPECT_EQ(i, 7);
}

TEST(KeyValueDocument, MissingKeysAndFlagsThatOnlyAccumulate) {
    KeyValueDocument doc = sampleDocument();
    KeyValueProblemFlags flags;
    doc.setProblemFlags(&flags);

    std::int32_t i = 0;
    EXPECT_TRUE(doc.getInt("absent", i, true, 5));
    EXPECT_EQ(i, 5);
    EXPECT_EQ(flags.missing, 0) << "a missing optional key is no problem";

    EXPECT_FALSE(doc.getInt("absent", i, false, 6));
    EXPECT_EQ(i, 6);
    EXPECT_EQ(flags.missing, 1);

    bool b = false;
    EXPECT_FALSE(doc.getBool("int", b));
    EXPECT_TRUE(doc.getInt("int", i));
    EXPECT_EQ(flags.missing, 1);
    EXPECT_EQ(flags.wrongKind, 1) << "a later good read clears nothing";
}

TEST(KeyValueDocument, ObjectsAreSharedAndEmptyOnesStoreVoid) {
    KeyValueDocument doc = sampleDocument();
    KeyValueDocument nested;
    ASSERT_TRUE(doc.getObject("object", nested));
    nested.setInt("added", 1);
    KeyValueDocument again;
    ASSERT_TRUE(doc.getObject("object", again));
    std::int32_t added = 0;
    EXPECT_TRUE(again.getInt("added", added)) << "a nested document shares its parent's object";

    const KeyValueDocument copy = doc;
    doc.setInt("later", 3);
    EXPECT_TRUE(copy.getInt("later", added));

    doc.setObject("object", KeyValueDocument::invalid());
    KeyValueProblemFlags flags;
    doc.setProblemFlags(&flags);
    EXPECT_FALSE(doc.getObject("object", nested));
    EXPECT_FALSE(nested.isValid());
    EXPECT_EQ(flags.missing, 1);

    doc.setObjectList("list", {sampleDocument(), KeyValueDocument::invalid()});
    std::vector<KeyValueDocument> list;
    ASSERT_TRUE(doc.getObjectList("list", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].isValid());
    EXPECT_FALSE(list[1].isValid());
}

TEST(KeyValueDocument, KeysKeepTheOrderOfFirstSetting) {
    KeyValueDocument doc;
    doc.setInt("b", 1);
    doc.setInt("a", 2);
    doc.setInt("b", 3);
    EXPECT_EQ(doc.keys(), (std::vector<juce::String>{"b", "a"}));
    juce::String stored;
    EXPECT_TRUE(doc.findKey("a", stored));
    doc.remove("a");
    EXPECT_FALSE(doc.findKey("a", stored));

    KeyValueDocument invalid = KeyValueDocument::invalid();
    invalid.setInt("x", 1);
    EXPECT_TRUE(invalid.keys().empty());
    std::int32_t x = 0;
    EXPECT_TRUE(invalid.getInt("x", x, true, 4));
    EXPECT_EQ(x, 4);
    juce::String text;
    EXPECT_FALSE(invalid.toText(text, 3, true));
    EXPECT_FALSE(invalid.writeFile(juce::File("/nonexistent/never"), 3, true));
}

TEST(KeyValueDocument, WritesRoundedValuesAndReadsThemBack) {
    const test::TempDir dir;
    const juce::File file = fileAt(dir.path() / "doc.json");
    KeyValueDocument doc = sampleDocument();
    doc.setFloat("pi", 3.14159265f);
    doc.setList("list", juce::Array<juce::var>{1.23456789, 2, "x"});
    ASSERT_TRUE(doc.writeFile(file, 3, false));

    const juce::String written = file.loadFileAsString();
    EXPECT_TRUE(written.contains("3.142"));
    EXPECT_FALSE(written.contains("3.1415"));
    EXPECT_TRUE(written.contains("1.235"));
    EXPECT_TRUE(written.contains("\n"));
    EXPECT_NE(static_cast<unsigned char>(written.toRawUTF8()[0]), 0xEF) << "no byte-order mark";

    KeyValueDocument read;
    ASSERT_TRUE(read.readFile(file));
    EXPECT_EQ(read.keys(), doc.keys());
    float pi = 0;
    EXPECT_TRUE(read.getFloat("pi", pi));
    EXPECT_FLOAT_EQ(pi, 3.142f);
    std::string text;
    EXPECT_TRUE(read.getStdString("text", text));
    EXPECT_EQ(text, "grüße");

    juce::String oneLine;
    ASSERT_TRUE(doc.toText(oneLine, 3, true));
    EXPECT_FALSE(oneLine.containsAnyOf("\r\n"));
    float unchanged = 0;
    EXPECT_TRUE(doc.getFloat("pi", unchanged));
    EXPECT_EQ(unchanged, 3.14159265f) << "rounding for the text leaves the document alone";
}

TEST(KeyValueDocument, OnlyAnObjectAtTheTopLevelReads) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        bool readable;
    };
    const std::string nestedDeep = std::string(100000, '[') + std::string(100000, ']');
    const std::string bracketsInText = "{\"a\": \"" + std::string(1000, '[') + "\\\"{\"}";
    // A double quote inside a single-quoted string opens no string for the parser.
    const std::string nestedBehindAQuote = "{\"a\": ['\"', " + nestedDeep + "]}";
    const std::string binary("\x00\xFF\xFE{\x80\xC3\x28\x00\"a\":1}", 14);
    const Case cases[] = {
        {"object", "{\"a\": 1}", true},
        {"list", "[{\"a\": 1}]", false},
        {"number", "42", false},
        {"null", "null", false},
        {"empty", "", false},
        {"truncated", "{\"a\": {\"b\": [1, 2", false},
        {"binary", binary, false},
        {"nested", nestedDeep, false},
        {"brackets in text", bracketsInText, true},
        {"nested behind a quote", nestedBehindAQuote, false},
        {"single-quoted text", "{\"a\": '[[\"{\\''}", true},
        // Numbers whose digits the parser would add up past its integers.
        {"widest integer", "{\"a\": [9223372036854775807, -9223372036854775807]}", true},
        {"integer too wide", "{\"a\": 9223372036854775808}", false},
        {"negative too wide", "{\"a\": [1, -99999999999999999999]}", false},
        {"double too wide", "{\"a\": 123456789012345678901.5}", false},
        {"long exponent", "{\"a\": 1.5e0000000000000300}", true},
        {"exponent too wide", "{\"a\": 1e99999999999}", false},
        {"digits in text", "{\"a\": \"99999999999999999999999\"}", true},
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / "case.json";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        KeyValueDocument doc;
        EXPECT_EQ(doc.readFile(fileAt(path)), c.readable) << c.name;
        EXPECT_EQ(doc.isValid(), c.readable) << c.name;
        KeyValueDocument parsed;
        EXPECT_EQ(parsed.parseText(
                      juce::String::fromUTF8(c.content.data(), static_cast<int>(c.content.size()))),
                  c.readable)
            << c.name;
    }

    KeyValueDocument doc;
    EXPECT_FALSE(doc.readFile(fileAt(dir.path() / "missing.json")));
    EXPECT_FALSE(doc.readFile(fileAt(dir.path())));

    const auto widest = dir.path() / "widest.json";
    std::ofstream(widest) << "{\"a\": 9223372036854775807, \"b\": 1.5e+300}";
    ASSERT_TRUE(doc.readFile(fileAt(widest)));
    std::int64_t a = 0;
    EXPECT_TRUE(doc.getInt64("a", a));
    EXPECT_EQ(a, std::numeric_limits<std::int64_t>::max());

    const auto huge = dir.path() / "huge.json";
    std::ofstream(huge) << "{}";
    std::filesystem::resize_file(huge, KeyValueDocument::kMaxFileBytes + 1);
    EXPECT_FALSE(doc.readFile(fileAt(huge)));
}

TEST(KeyValueDocument, FifoIsUnreadableWithoutWaiting) {
    const test::TempDir dir;
    const auto fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] {
        KeyValueDocument doc;
        return doc.readFile(fileAt(fifo));
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the read waits for a writer";
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); // lets the stuck reader go
    }
    EXPECT_FALSE(reading.get());
}

// Sets TZ for the life of the object.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

TEST(KeyValueDocument, TimesRoundTripToTheSecondInAnyZone) {
    const TimeZone berlin("Europe/Berlin");
    const test::TempDir dir;
    const juce::File file = fileAt(dir.path() / "times.json");
    // A summer and a winter time, with milliseconds that the text drops.
    const std::int64_t summer = 1719835509123; // 2024-07-01T12:05:09.123Z
    const std::int64_t winter = 1704067199999; // 2023-12-31T23:59:59.999Z
    KeyValueDocument doc;
    doc.setTime("summer", summer);
    doc.setTime("winter", winter);
    doc.setTime("number", summer, true);
    doc.setString("bad", "yesterday");
    ASSERT_TRUE(doc.writeFile(file, 3, true));
    EXPECT_TRUE(file.loadFileAsString().contains("2024-07-01T12:05:09"));

    KeyValueDocument read;
    ASSERT_TRUE(read.readFile(file));
    std::int64_t t = -1;
    EXPECT_TRUE(read.getTime("summer", t));
    EXPECT_EQ(t, summer / 1000 * 1000);
    EXPECT_TRUE(read.getTime("winter", t));
    EXPECT_EQ(t, winter / 1000 * 1000);
    EXPECT_TRUE(read.getInt64("number", t));
    EXPECT_EQ(t, summer);

    EXPECT_FALSE(read.getTime("number", t)) << "a number is not a time text";
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(read.getTime("bad", t));
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(read.getTime("absent", t));
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(read.getTime("absent", t, true, "2001-02-03T04:05:06"));
    EXPECT_EQ(t, 981173106000);
}

} // namespace
} // namespace me
