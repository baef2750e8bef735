#include "runtime/text/message_translator.h"
#include "wait_until.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace me {
namespace {

// Built by the writer just before it is installed, so a reader that used it without seeing
// the store's release would read a half-built object.
class NumberedTranslator final : public MessageTranslator {
public:
    explicit NumberedTranslator(int number) : text_("translated " + std::to_string(number)) {}
    bool has(const std::string&) const override { return true; }
    std::string translate(const std::string&) const override { return text_; }
    std::string translateName(const std::string&, std::size_t) const override { return text_; }
    std::string formatInt32(std::int32_t) const override { return text_; }
    std::string formatInt64(std::int64_t) const override { return text_; }
    std::string formatUInt64(std::uint64_t) const override { return text_; }
    std::string formatDouble(double) const override { return text_; }

private:
    const std::string text_;
};

// The process-wide slot replaced while other threads build texts through it: each reader gets
// a whole translator, the default one or one installed later.
TEST(MessageTranslatorSlot, ReplacedWhileOtherThreadsTranslate) {
    constexpr int kReplacements = 2000;
    std::deque<NumberedTranslator> installed; // kept alive until the readers have stopped
    std::atomic<bool> stop{false};
    std::atomic<int> badTexts{0};
    std::atomic<int> installedSeen{0};
    constexpr int kReaders = 3;
    std::latch reading(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&] {
            reading.count_down();
            while (!stop.load()) {
                const MessageTranslator& translator = messageTranslator();
                const std::string text = translator.translate("$$$/Key=plain");
                if (&translator == &defaultMessageTranslator()) {
                    if (text != "plain")
                        ++badTexts;
                } else if (text.rfind("translated ", 0) == 0) {
                    ++installedSeen;
                } else {
                    ++badTexts;
                }
            }
        });
    ASSERT_TRUE(test::waitUntil([&] { return reading.try_wait(); }));
    // On a loaded machine the readers may miss every installed translator of the first rounds:
    // replace on until one was seen, within a bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < kReplacements ||
                    (installedSeen.load() == 0 && std::chrono::steady_clock::now() < deadline);
         ++i) {
        if (i % 2 == 0) {
            installed.emplace_back(i);
            messageTranslatorSlot().store(&installed.back());
        } else {
            messageTranslatorSlot().store(i % 4 == 1 ? nullptr : &defaultMessageTranslator());
        }
        std::this_thread::yield();
    }
    stop.store(true);
    for (std::thread& reader : readers)
        reader.join();
    messageTranslatorSlot().store(&defaultMessageTranslator());
    EXPECT_EQ(badTexts.load(), 0);
    EXPECT_GT(installedSeen.load(), 0);
}

} // namespace
} // namespace me
