#pragma once

#include "gpu/backends/devices/blob.h"
#include "gpu/backends/sharing/channel_options.h"
#include "gpu/backends/sharing/channel_participant.h"
#include "gpu/backends/sharing/channel_session.h"
#include "gpu/backends/sharing/channel_task.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace me::test {

// Channel options whose object names all start with "ch-<stem>-", so a test and its peer
// meet on names no other test uses; short waits.
inline ChannelOptions channelTestOptions(const std::string& stem, std::int32_t ownerStatus) {
    ChannelOptions options = defaultChannelOptions();
    options.objectName = [stem](char first, char second, ObjectNameScope) {
        return "ch-" + stem + "-" + first + second;
    };
    options.ownerStatus = [ownerStatus] { return ownerStatus; };
    options.handshakeTimeoutMs = 300;
    options.lockTimeoutMs = 300;
    options.renderLockTimeoutMs = 300;
    return options;
}

// The participants of the channel tests: the device list and a second one with two blocks.
inline constexpr std::int32_t kBlockA = 0x4141, kBlockB = 0x4242;
inline const ChannelSessionSpec kTestSession{'T', 50, {}, {kBlockA, kBlockB}};

// A block's bytes: a pattern that differs with the seed.
inline std::vector<unsigned char> blockBytes(std::size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

// Publishes one block A of blockBytes(64, 7) and closes, counting its runs.
class PublishTask final : public ChannelTask {
public:
    PublishTask() : ChannelTask("TsPu") {}
    void run(ChannelSession& session) override {
        ++runs;
        BlobWriter writer(kBlockA);
        const std::vector<unsigned char> bytes = blockBytes(64, 7);
        writer.write(bytes.data(), bytes.size());
        session.request(writer);
        session.close();
    }
    std::atomic<int> runs{0};
};

} // namespace me::test
