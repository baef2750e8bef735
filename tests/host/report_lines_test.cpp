/*
 * Drives host-facing code into one failure after another and checks that the report carries the
 * expected code, module and source line. A table pairs each scenario with those three values; the
 * loop gives every scenario a new host and a new trace, runs it, then searches the newest error
 * event in the trace for the expected text. The line numbers are part of the expected result, so a
 * change to the numbers that the host code reports has to be matched here.
 */
#include "call_contexts.h"
#include "error_capture.h"
#include "host/colour_scheme.h"
#include "host/host_application.h"
#include "host/records/param_values.h"
#include "trace_inspect.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;

// The error event that a scenario leaves newest in the calling thread's trace; it carries the
// report's code, module and line even where the scenario drops the error itself.
std::string newestErrorText(const test::FreshTrace& trace) {
    const std::vector<test::Step> steps = trace.steps();
    // Walks backwards so that the latest error wins when a scenario reports more than one.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->kind == TraceEntryKind::kError)
            return test::textOf(*it->event);
    // Without an error event the text is empty, so the caller's search fails and the scenario is
    // flagged.
    return {};
}

// Host reports whose line is part of the report: the report service groups by module and line.
TEST(ReportLines, HostReportsCarryTheirFixedLines) {
    // Takes any arguments, so it can stand in for slots of different signatures; its -7 must come
    // back as the reported code.
    const auto fails = [](auto...) { return -7; };
    // Declared outside the table because a scenario hands its address to the context.
    std::int32_t changed = 1;
    struct Case {
        const char* scenario;
        std::function<void(Host&)> run;
        std::int32_t code;
        ModuleId module;
        std::uint32_t line;
    } cases[] = {
        {"no basic table", [](Host&) { ServiceRegistry(nullptr).get(abi::service::kGpu); }, 71011,
         module::kHostServices, 159},
        {"refused service",
         [](Host& host) {
             host.refuse(abi::service::kMessages.id);
             ServiceRegistry(host.basicTable()).get(abi::service::kMessages);
         },
         70007, module::kHostServices, 164},
        {"host too old",
         [](Host&) {
             checkHostApplication(HostApplicationInfo(kHostKindEditor, {10, 4, 0}));
         },
         71002, module::kHostServices, 396},
        {"unsupported host",
         [](Host&) {
             checkHostApplication(HostApplicationInfo(9, {1, 0, 0}));
         },
         11016, module::kRuntime, 419},
        {"gpu device query",
         [&](Host& host) {
             host.program<abi::slot::GpuQueryDevice>(fails);
             const auto context = test::callbackContext(host);
             unsigned char device[abi::gpu_device::kSize] = {};
             EXPECT_FALSE(queryGpuDevice(*context, device));
         },
         -7, module::kHostCalls, 12},
        {"parameter count",
         [&](Host& host) {
             host.program<abi::slot::ParamCount>(fails);
             const auto context = test::callbackContext(host);
             context->paramCache().ensureLoaded(*context);
         },
         -7, module::kHostCalls, 467},
        {"parameter value",
         [&](Host& host) {
             host.program<abi::slot::ParamValue>(fails);
             // The parameter count still succeeds here, so loading gets as far as reading a value.
             const auto context = test::paramCallbackContext(host);
             context->paramCache().ensureLoaded(*context);
         },
         -7, module::kHostCalls, 501},
        {"checkout",
         [&](Host& host) {
             host.program<abi::slot::CheckoutParam>(fails);
             test::paramCommandContext(host, 11)->paramTable().checkoutRecord(1);
         },
         -7, module::kHostWriteBack, 213},
        {"checkout without the input function",
         [](Host& host) {
             // An absent slot is reported from the same line as a failing one, but with 0x80000000
             // as the code; as a signed number it appears in the text as EC=-2147483648.
             host.removeSlot<abi::slot::CheckoutParam>();
             test::paramCommandContext(host, 11)->paramTable().checkoutRecord(1);
         },
         std::int32_t(0x80000000u), module::kHostWriteBack, 213},
        {"write-back",
         [&](Host& host) {
             host.program<abi::slot::WriteParam>(fails);
             auto context = test::paramCommandContext(host, abi::command::kParamChanged, &changed);
             // There has to be a changed value, since applyChanges is what makes the failing
             // write.
             setParamFloat(*context, 1, 0.25f);
             context->paramTable().applyChanges(*context);
         },
         -7, module::kHostWriteBack, 268},
        {"new record",
         [&](Host& host) {
             host.program<abi::slot::AddParam>(fails);
             auto context = test::paramCommandContext(host, abi::command::kParamSetup);
             context->paramTable().addRecord(abi::param::kTypeCheckbox, ParamKey(1, "c", 13), 0x103,
                                             "c");
             context->paramTable().applyChanges(*context);
         },
         -7, module::kHostWriteBack, 276},
        {"check-in",
         [&](Host& host) {
             host.program<abi::slot::CheckinParam>(fails);
             auto context = test::paramCommandContext(host, 11);
             // The checkout succeeds; the failure comes when applyChanges returns the record to
             // the host.
             context->paramTable().checkoutRecord(1);
             context->paramTable().applyChanges(*context);
         },
         -7, module::kHostWriteBack, 279},
        {"panel colour",
         [&](Host& host) {
             host.program<abi::slot::PanelColour>(fails);
             hostColourScheme(*test::paramCommandContext(host, 14));
         },
         -7, module::kHostWriteBack, 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // An error left pending could keep a scenario from reaching the host or hide its own
        // report.
        clearPendingError();
        test::FreshTrace trace;
        {
            Host host;
            // Scenarios use parameter 1, so there must be two records, and the second needs a
            // type.
            host.params().resize(2);
            abi::store<std::int32_t>(host.params()[1].data(), abi::param::kType,
                                     abi::param::kTypeFloat);
            c.run(host);
        }
        // The first scenario, for instance, expects EL=159, then the module's source name after
        // EG=, then EC=71011.
        const std::string expected = "EL=" + std::to_string(c.line) +
                                     ";EG=" + moduleSourceName(c.module) +
                                     ";EC=" + std::to_string(c.code);
        EXPECT_NE(newestErrorText(trace).find(expected), std::string::npos)
            << newestErrorText(trace) << " lacks " << expected;
        clearPendingError();
    }
}

} // namespace
} // namespace me
