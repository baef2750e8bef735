#pragma once

#include <cstdint>
#include <vector>

namespace me {

// What one participant of the shared-memory channel registers: its one-character id, how long
// its work may take once it runs, whose work it waits for, and the blocks its users read.
struct ChannelSessionSpec {
    std::uint8_t id = 0;
    std::int32_t budgetMs = 0;
    std::vector<std::uint8_t> dependencies;
    std::vector<std::int32_t> blockIds;
};

// The block of the GPU device list: its bytes in memory spell "GM".
inline constexpr std::int32_t kDeviceListBlockId = 0x4D47;

// The participant that enumerates the GPU devices and publishes them as the device-list block.
inline const ChannelSessionSpec kDeviceListSession{'G', 55000, {}, {kDeviceListBlockId}};

} // namespace me
