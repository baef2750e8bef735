#pragma once

#include "gpu/backends/sharing/channel_task.h"

namespace me {

// The device-list participant's work: enumerates the devices on a worker of its own within the
// enumeration time-out, publishes the list (or, when it was late, one failed device per
// back-end) as the device-list block and closes the session.
class SharedGpuSession final : public ChannelTask {
public:
    SharedGpuSession();
    void run(ChannelSession& session) override;
};

} // namespace me
