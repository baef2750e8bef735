/*
 * A probe process starts the back-end on two threads at once, and its logs must show a single load
 * and, with devices switched off, no platform query.
 */
#include "probe_run.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(OpenClLoaderConcurrency, ThreadsStartingTheBackEndAtOnceLoadItOnce) {
    const auto probe = test::runProbe(ME_FAKE_OPENCL_FORWARD, {"--threads", "2", "--no-devices"});
    EXPECT_EQ(probe.facts.at("loaded"), "1");
    EXPECT_EQ(probe.count(probe.fakeLog, "load"), 1u);
    EXPECT_EQ(probe.count(probe.fakeLog, "clGetPlatformIDs"), 0u);
    EXPECT_LE(probe.count(probe.traceLog, "OpenCL library loaded"), 1u);
}

} // namespace
} // namespace me
