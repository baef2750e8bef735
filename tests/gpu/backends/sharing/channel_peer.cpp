// The other process of the channel tests and benchmark. Usage: channel_peer STEM COMMAND ...
//   write BLOCK SIZE SEED        write the block as a second module; print "written"
//   stop STEP BLOCK SIZE SEED    write, dying by SIGKILL at the step (inplace, copied)
//   hold                         hold the channel lock; print "held"
//   garbage SEED                 overwrite the header with seeded random bytes; print "done"
//   render                       take the render lock; print "held"
//   count MS                     hold the render lock, moving the counter for MS; print "held"
//   pingpong                     answer each odd value of the word "ch-STEM-PP" with the next
//   renderturns                  at each odd value take the render lock, answer, release
// Holders keep what they hold until their stdin closes.
#include "channel_test_options.h"
#include "gpu/backends/sharing/channel_server.h"
#include "gpu/backends/sharing/shared_memory_channel.h"
#include "platform/object_file.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace me;

void waitForEndOfInput() {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
}

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

std::unique_ptr<SharedMemoryChannel> openChannel(const ChannelOptions& options) {
    auto channel = std::make_unique<SharedMemoryChannel>(options);
    channel->registerSpec(kDeviceListSession);
    channel->registerSpec(test::kTestSession);
    channel->open();
    return channel;
}

// Answers each odd value of the word "ch-STEM-PP" with the next one, while holding what
// onTurn returns; ends at the value 0xFFFFFFFF.
template <typename OnTurn>
int answerTurns(const std::string& stem, OnTurn onTurn) {
    SharedSection section;
    if (!section.create("ch-" + stem + "-PP", 4))
        return 1;
    auto* word = reinterpret_cast<std::uint32_t*>(section.view());
    const std::atomic_ref<std::uint32_t> value(*word);
    say("ready");
    for (;;) {
        const std::uint32_t seen = value.load();
        if (seen == 0xFFFFFFFFu)
            return 0;
        if (seen % 2 == 1) {
            const ScopedLock held = onTurn();
            value.store(seen + 1);
            platform::wakeSharedWord(word);
            continue;
        }
        platform::waitOnSharedWord(word, seen, 1000);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string stem = argv[1];
    const std::string command = argv[2];
    ChannelOptions options = test::channelTestOptions(stem, 3);
    const auto arg = [&](int i) { return std::strtoul(argv[i], nullptr, 10); };

    if ((command == "write" && argc == 6) || (command == "stop" && argc == 7)) {
        const int first = command == "write" ? 3 : 4;
        if (command == "stop") {
            const ChannelWriteStep at = std::string(argv[3]) == "inplace"
                                            ? ChannelWriteStep::kInPlaceHalfWritten
                                            : ChannelWriteStep::kCopiedBeforeHeader;
            options.writeStep = [at](ChannelWriteStep step) {
                if (step == at)
                    std::raise(SIGKILL);
            };
        }
        const auto channel = openChannel(options);
        const bool ok =
            channel->writeBlock(static_cast<std::int32_t>(arg(first)),
                                test::blockBytes(arg(first + 1), arg(first + 2)), false);
        say(ok ? "written" : "failed");
        waitForEndOfInput();
        return 0;
    }
    if (command == "hold") {
        NamedLock lock;
        const ScopedLock held =
            lock.create(options.objectName('X', 'A', kPerModule)) ? lock.tryLock(0) : ScopedLock();
        say(held.ownsLock() ? "held" : "busy");
        waitForEndOfInput();
        return 0;
    }
    if (command == "garbage" && argc == 4) {
        SharedSection header;
        if (!header.openExisting(options.objectName('X', 'H', kPerModule) + "0"))
            return 1;
        std::mt19937 random(static_cast<unsigned>(arg(3)));
        const std::uint64_t size = header.size();
        // Whole words at random places, or a few bytes of the fields that matter most.
        const int writes = static_cast<int>(random() % 8) + 1;
        for (int i = 0; i < writes; ++i) {
            const std::uint64_t at = random() % size;
            const std::uint64_t value = (std::uint64_t{random()} << 32) | random();
            const std::uint64_t length = std::min<std::uint64_t>(1 + random() % 8, size - at);
            header.write(at, &value, length);
        }
        say("done");
        waitForEndOfInput();
        return 0;
    }
    if (command == "render" || (command == "count" && argc == 4)) {
        ChannelServer server(options);
        ScopedLock held;
        server.requestLoop(held);
        say(held.ownsLock() ? "held" : "failed");
        if (command == "count") {
            SharedSection counter;
            counter.create(options.objectName('R', 'H', {}), 4);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(arg(3));
            while (std::chrono::steady_clock::now() < until) {
                std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(counter.view()))
                    .fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            held.release();
            say("released");
        }
        waitForEndOfInput();
        return 0;
    }
    if (command == "renderturns") {
        ChannelServer server(options);
        return answerTurns(stem, [&] {
            ScopedLock held;
            server.requestLoop(held);
            return held;
        });
    }
    if (command == "pingpong")
        return answerTurns(stem, [] { return ScopedLock(); });
    return 2;
}
