/*
 * Binds each hook to the running process. The waits keep the defaults declared in the struct, and
 * writeStep stays empty, so code that calls it must test it first.
 */
#include "gpu/backends/sharing/channel_options.h"

#include "files/shared_resource.h"
#include "gpu/backends/devices/device_cache.h"
#include "runtime/threads/kernel_objects.h"
#include "runtime/threads/worker_thread.h"

#include <chrono>
#include <system_error>

namespace me {

ChannelOptions defaultChannelOptions() {
    ChannelOptions options;
    options.objectName = kernelObjectName;
    options.ownerStatus = sharedResourceStatus;
    options.wallClockMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    options.startThread = [](const std::string& name, std::function<void()> body,
                             std::future<std::int32_t>& done) {
        try {
            return WorkerThread::startDetached(name, std::move(body), done);
        } catch (const std::system_error&) {
            // A thread that cannot start is reported as false, which ChannelSession::start turns
            // into close code 200 instead of letting an exception reach its caller.
            return false;
        }
    };
    options.enumerate = [](DeviceCache& cache) { cache.enumerate(); };
    return options;
}

} // namespace me
