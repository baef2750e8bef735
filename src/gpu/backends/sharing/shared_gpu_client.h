#pragma once

#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/sharing/shared_channel_user.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace me {

class CallContext;
class GpuDevice;

// The user of the device-list participant that every effect instance holds: it reads the
// shared device list into a cache of its own and chooses the device of each render, or binds a
// device that the host hands over.
class SharedGpuClient final : public SharedChannelUser {
public:
    // Framework values in the order they are tried; 0 names no list.
    using Preference = std::array<std::int32_t, 3>;
    static constexpr Preference kDefaultPreference{0, 2, 1};

    explicit SharedGpuClient(SharedMemoryChannel& channel = SharedMemoryChannel::instance());

    // The device for a render that the plug-in chooses itself, from an up-to-date list: the
    // first usable device of the preference (CUDA before OpenCL), else the first unusable one,
    // which carries the reason, else a placeholder of status 90016.
    std::shared_ptr<GpuDevice> pickDevice();
    // The same choice over the list as it stands; the caller holds no lock and wants no refresh.
    std::shared_ptr<GpuDevice> pickDeviceWith(const Preference& preference) const;
    // A device bound to the host's device of a GPU callback, from an up-to-date list. Outside a
    // callback there is no host device index: a placeholder of status 90013 (detail: the host's
    // framework code).
    std::shared_ptr<GpuDevice> deviceForHost(CallContext& context, const void* hostDevice);

    // The list as last read; the caller keeps the client from refreshing meanwhile.
    const DeviceCache& cache() const { return cache_; }

private:
    void onBlockChanged(BlobReader& reader, ChangeSet* changes) override;
    // Brings the cache up to date; a list that cannot be had leaves one unusable device per
    // back-end that carries the reason. The caller holds clientMutex_.
    void refresh();

    std::mutex clientMutex_;
    DeviceCache cache_;
};

} // namespace me
