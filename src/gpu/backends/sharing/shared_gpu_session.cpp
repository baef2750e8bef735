/*
 * Produces the device-list block under a time limit: a worker enumerates into a shared list while
 * run() waits, then run() writes out either that list or a substitute made of time-out devices.
 * Both outcomes take the same path through the session.
 */
#include "gpu/backends/sharing/shared_gpu_session.h"

#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/sharing/channel_session.h"
#include "gpu/backends/sharing/shared_memory_channel.h"
#include "messages/channel.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/log.h"

#include <future>
#include <memory>
#include <system_error>

namespace me {

SharedGpuSession::SharedGpuSession() : ChannelTask("InGP") {}

void SharedGpuSession::run(ChannelSession& session) {
    const ChannelOptions& options = session.channel().options();
    // The worker keeps its own share: after a time-out it goes on enumerating into a list
    // nobody reads, which goes when it ends.
    auto found = std::make_shared<DeviceCache>();
    // Captures by value, since the worker may outlive run() and its locals.
    auto enumerate = [found, work = options.enumerate] {
        const LogScope log(kTraceLogChannel, msg::kDeviceListEnumerationStart,
                           msg::kDeviceListEnumerationEnd);
        if (work)
            work(*found);
    };
    bool inTime = false;
    {
        std::future<std::int32_t> done;
        try {
            inTime = WorkerThread::runWithTimeout("GpEnu", std::move(enumerate),
                                                  options.enumerationTimeoutMs, done);
        } catch (const std::system_error&) {
            // A worker that cannot be started counts as late, so a block is still published.
            inTime = false;
        }
    }
    BlobWriter writer(kDeviceListBlockId);
    if (inTime) {
        found->writeEntries(writer);
    } else {
        // A list of its own, because the late worker may still be writing to the other one.
        DeviceCache late;
        late.addStatusDevices({device_status::kEnumerationTimedOut, 0});
        late.writeEntries(writer);
    }
    found.reset();
    // Requested before the close, so the session does not end with its list still missing.
    session.request(writer);
    session.close();
}

} // namespace me
