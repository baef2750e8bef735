#pragma once

#include "runtime/trace/trace_tag.h"

#include <cstdint>

namespace me {

class ChannelSession;

// The work of one channel participant, run once per process on the owner module's worker.
class ChannelTask {
public:
    explicit ChannelTask(TraceTag tag) : tag_(tag.value) {}
    virtual ~ChannelTask() = default;
    ChannelTask(const ChannelTask&) = delete;
    ChannelTask& operator=(const ChannelTask&) = delete;

    // Does the work and, when it is done, calls session.close().
    virtual void run(ChannelSession& session) = 0;
    std::uint32_t tag() const { return tag_; }

private:
    std::uint32_t tag_;
};

} // namespace me
