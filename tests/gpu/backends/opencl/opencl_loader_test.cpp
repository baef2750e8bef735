#include "probe_run.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::runProbe;

TEST(OpenClLoader, ALoaderThatIsMissingOrCannotLoadLeavesTheTableEmpty) {
    for (const std::string& library :
         {std::string("/nonexistent/libOpenCL.so.1"), std::string(ME_FAKE_OPENCL_UNLOADABLE)}) {
        const auto probe = runProbe(library);
        EXPECT_EQ(probe.facts.at("before"), "0") << library;
        EXPECT_EQ(probe.facts.at("loaded"), "0") << library;
        // All 32 entries are unresolved, and the count after them is zero.
        EXPECT_EQ(probe.facts.at("entries"), std::string(32, '0') + " 0") << library;
        EXPECT_EQ(probe.facts.at("records"), "0") << library;
        EXPECT_EQ(probe.count(probe.traceLog, "OpenCL library loaded: n"), 1u) << library;
    }
}

TEST(OpenClLoader, AMissingEntryEndsTheLoadAndIsNeverRetried) {
    const auto noSetKernelArg = runProbe(ME_FAKE_OPENCL_NO_SET_KERNEL_ARG);
    EXPECT_EQ(noSetKernelArg.facts.at("loaded"), "0");
    // The missing entry is the last in table order, so the 31 before it resolve and stay listed
    // although the load as a whole failed.
    EXPECT_EQ(noSetKernelArg.facts.at("entries"), std::string(31, '1') + "0 31");
    EXPECT_EQ(noSetKernelArg.facts.at("again"), "0");
    EXPECT_EQ(noSetKernelArg.count(noSetKernelArg.fakeLog, "load"), 1u);
    // Discovery asks nothing of a table that did not load.
    EXPECT_EQ(noSetKernelArg.count(noSetKernelArg.fakeLog, "clGetPlatformIDs"), 0u);

    // The Rect copy is looked up after its plain sister, so it stays empty too.
    const auto noReadBuffer = runProbe(ME_FAKE_OPENCL_NO_READ_BUFFER);
    // The load stops at the first gap: 14 entries resolve, the 15th is missing, and the 17 after
    // it are never looked up, which makes 18 zeros.
    EXPECT_EQ(noReadBuffer.facts.at("entries"),
              std::string(14, '1') + std::string(18, '0') + " 14");
}

TEST(OpenClLoader, AForwardingLoaderFindsThePoclDevice) {
    const auto probe = runProbe(ME_FAKE_OPENCL_FORWARD);
    EXPECT_EQ(probe.facts.at("before"), "0");
    EXPECT_EQ(probe.facts.at("loaded"), "1");
    EXPECT_EQ(probe.facts.at("again"), "1");
    EXPECT_EQ(probe.facts.at("records"), "1");
    EXPECT_EQ(probe.facts.at("record").substr(0, 4), "Oo0 ");
    EXPECT_EQ(probe.facts.at("device"), "Oo0 0");
    EXPECT_EQ(probe.count(probe.traceLog, "OpenCL library loaded: y"), 1u);
}

TEST(OpenClLoader, ADeviceWhoseQueueCannotBeMadeIsNotOpened) {
    // The last argument names a call, which of its uses fails, and the code it then returns.
    const auto probe = runProbe(ME_FAKE_OPENCL_FORWARD, {}, "clCreateCommandQueue:1:-6");
    // The device stays in the list and carries a nonzero status, where a device that opened shows
    // 0.
    EXPECT_EQ(probe.facts.at("device"), "Oo0 90015");
    // The context made for it was released again.
    EXPECT_EQ(probe.count(probe.fakeLog, "clReleaseContext"), 1u);
}

} // namespace
} // namespace me
