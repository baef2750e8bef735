// The layer's size as the host knows it: its source rectangle, and the size properties of the
// node below the effect.

#include "host/call_context.h"
#include "host/layer/host_node_access.h"
#include "host/layer/host_node_texts.h"
#include "host/layer/host_time_access.h"
#include "runtime/errors/error_codes.h"
#include "runtime/trace/trace_scope.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace me {
namespace {

constexpr SourceLine kHostIdLine{21};
constexpr SourceLine kSourceRectLine{33};

constexpr std::size_t kNumberTextLimit = 64;

// Fills `out` from the host's rectangle and ratio; false when they give no usable size.
bool fillSourceRect(const std::int32_t (&rect)[4], std::int32_t num, std::int32_t den,
                    SourceRect& out) {
    // The rectangle holds left, top, right and bottom edges; the 64-bit difference cannot overflow
    // even for edges at opposite ends of the range.
    const std::int64_t width = std::int64_t(rect[2]) - rect[0];
    const std::int64_t height = std::int64_t(rect[3]) - rect[1];
    // Zero sizes pass; only negative or oversized ones are refused. A refusal leaves out
    // untouched, which is why the callers clear out.valid first.
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX || den == 0)
        return false;
    out.width = std::int32_t(width);
    out.height = std::int32_t(height);
    out.ratio = float(num) / float(den);
    out.valid = true;
    return true;
}

// Reads at most 64 characters, so a long host text is cut there. Text that does not start with a
// number gives 0, and values outside 32 bits are clamped to the nearest limit.
std::int32_t parseSize(const char* text) {
    const std::string digits(text, strnlen(text, kNumberTextLimit));
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    return std::int32_t(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

} // namespace

// Returns 2 when out was filled, 1 when the host answers that it has no value, and 0 on failure or
// when an error is already pending. out.valid is true only with 2.
std::int32_t querySourceRect(CallContext& context, SourceRect& out) {
    TraceScope scope("ASCI");
    out.valid = false;
    ServiceRegistry& services = context.services();
    abi::HostTable info = services.get(abi::service::kEffectInfo);
    abi::HostTable nodes = services.get(abi::service::kNodes);
    if (!info || !nodes || !currentErrorContext().isClear())
        return 0;
    auto hostId = serviceFunction<abi::slot::EffectHostId>(info);
    auto sourceRect = serviceFunction<abi::slot::SourceRect>(nodes);
    std::uint32_t id = 0;
    if (!hostId || !sourceRect ||
        !checkHostResult(hostId(context.hostEffectRef(), &id), kHostIdLine, scope))
        return 0;
    std::int32_t rect[4] = {};
    std::int32_t num = 0, den = 0;
    std::uint64_t unused[2] = {};
    const std::int32_t result = sourceRect(id, rect, &num, &den, &unused[0], &unused[1]);
    // Tested before checkHostResult so that a missing value stays an ordinary answer and is not
    // handled as a failed call.
    if (result == abi::result::kHostNoValue)
        return 1;
    if (!checkHostResult(result, kSourceRectLine, scope))
        return 0;
    if (!fillSourceRect(rect, num, den, out)) {
        currentErrorContext().report(code::kGeometry, kNoDetail, module::kHostServices,
                                     kSourceRectLine, scope);
        return 0;
    }
    return 2;
}

// Takes the host id straight from the effect reference, where querySourceRect asks the effect-info
// service for it. A failure shows only in the return value: this route makes no error report of
// its own, and it does not tell a missing value from a failed call.
bool querySourceRectCallback(CallContext& context, SourceRect& out) {
    TraceScope scope("ASCI");
    out.valid = false;
    abi::HostTable nodes = context.services().get(abi::service::kNodes);
    auto sourceRect = serviceFunction<abi::slot::SourceRect>(nodes);
    void* ref = context.effectRef();
    if (!sourceRect || !ref)
        return false;
    std::int32_t rect[4] = {};
    std::int32_t num = 0, den = 0;
    std::uint64_t unused[2] = {};
    const std::int32_t result = sourceRect(abi::load<std::uint32_t>(ref, abi::effect_ref::kHostId),
                                           rect, &num, &den, &unused[0], &unused[1]);
    return result >= 0 && fillSourceRect(rect, num, den, out);
}

// With skip set this succeeds and leaves out as it came. Otherwise the result is out.valid, which
// is not cleared here, so a record that arrives valid still returns true when no size is read.
bool layerSizeOf(HostNodeAccess& nodes, bool skip, NodeFacts& out) {
    if (skip)
        return true;
    ErrorScope errors(PendingError::kPropagate);
    const HostNodeItem& third = nodes.thirdNode();
    if (third.valid) {
        const auto& keys = node_text::texts();
        const HostNodeText width = nodes.nodeProperty(third.id, keys.widthKey.c_str(), 1);
        // The height is asked for only after the width was read without error; the empty text used
        // instead has found false, so the block below is passed over.
        const HostNodeText height =
            width.ok ? nodes.nodeProperty(third.id, keys.heightKey.c_str(), 2) : HostNodeText{};
        // Both texts are required, so out never receives a width without its height.
        if (width.found && height.found) {
            out.width = parseSize(width.text);
            out.height = parseSize(height.text);
            out.nodeKindFlag = nodes.searchKind();
            out.valid = true;
        }
    }
    return out.valid;
}

} // namespace me
