// Message tables of the plug-in's own modules and of its host interface, and the lookup of a
// module's table.
#include "runtime/errors/error_tables.h"

#include "messages/errors_plugin.h"

namespace me {
namespace error_tables {

// Each row reads first code, last code, module, problem type, message, hint. The 0 in the module
// place is overwritten by the constructor with the table's own number, here 10. The rows run
// without a gap from 10001 to 19999 and do not overlap: 10007 lies in 10006 to 10008 and gives
// kErrRuntimeChannelData. A code below 10001 or above 19999 takes the default entry.
const ErrorMessageTable& tableRuntime() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together, and lasts until static destruction at program exit. Callers may therefore hold
    // references to its entries; the other tables here work the same way.
    static const ErrorMessageTable table(
        10, {
                {10001, 10001, 0, 2, &msg::kErrRuntimeChannel, 1},
                {10002, 10002, 0, 0, &msg::kErrRuntimeDeviceListPending, 1},
                {10003, 10004, 0, 2, &msg::kErrRuntimeChannelState, 1},
                {10005, 10005, 0, 0, &msg::kErrRuntimeDeviceListFailed, 1},
                {10006, 10008, 0, 2, &msg::kErrRuntimeChannelData, 1},
                {10009, 10009, 0, 0, &msg::kErrRuntimeChannelLock, 1},
                {10010, 10012, 0, 2, &msg::kErrRuntimeSharedSection, 1},
                {10013, 10013, 0, 2, &msg::kErrRuntimeMemoryRegistry, 1},
                {10014, 10016, 0, 2, &msg::kErrRuntimeMemoryProvider, 1},
                {10017, 10017, 0, 0, &msg::kErrRuntimeHandshake, 1},
                {10018, 10999, 0, 2, &msg::kErrRuntimeRuntimeOther, 1},
                {11000, 11000, 0, 2, &msg::kErrRuntimeCrash, 1},
                {11001, 11001, 0, 2, &msg::kErrRuntimeException, 1},
                {11002, 11002, 0, 1, &msg::kErrRuntimeStall, 1},
                {11003, 11003, 0, 2, &msg::kErrRuntimeTeardown, 1},
                {11004, 11004, 0, 1, &msg::kErrRuntimeNoInstance, 1},
                {11005, 11005, 0, 2, &msg::kErrRuntimeWrongInstance, 1},
                {11006, 11006, 0, 2, &msg::kErrRuntimeRegistry, 1},
                {11007, 11007, 0, 1, &msg::kErrRuntimeHostStall, 1},
                {11008, 11014, 0, 2, &msg::kErrRuntimeHandler, 1},
                {11015, 11015, 0, 1, &msg::kErrRuntimeHostCommand, 1},
                {11016, 11016, 0, 1, &msg::kErrRuntimeHostUnsupported, 1},
                {11017, 11017, 0, 2, &msg::kErrRuntimeCreateFailed, 1},
                {11018, 11999, 0, 0, &msg::kErrRuntimeWorker, 0},
                {12000, 12000, 0, 0, &msg::kErrRuntimeRenderLock, 0},
                {12001, 12999, 0, 0, &msg::kErrRuntimeRenderLockOther, 1},
                {13000, 19999, 0, 2, &msg::kErrRuntimePluginOther, 1},
            });
    return table;
}

// The rows cover 90011 to 90019, 90021 and 90022, all with hint 2. Code 90020 has no row, so it
// gets the default entry with problem type 2 and hint 1. No catch-all range follows, so a new
// status needs its own row.
const ErrorMessageTable& tableHostBuffers() {
    static const ErrorMessageTable table(
        50, {
                {90011, 90011, 0, 0, &msg::kErrHostBuffersStatus90011, 2},
                {90012, 90012, 0, 0, &msg::kErrHostBuffersStatus90012, 2},
                {90013, 90013, 0, 1, &msg::kErrHostBuffersStatus90013, 2},
                {90014, 90014, 0, 0, &msg::kErrHostBuffersStatus90014, 2},
                {90015, 90015, 0, 0, &msg::kErrHostBuffersStatus90015, 2},
                {90016, 90016, 0, 0, &msg::kErrHostBuffersStatus90016, 2},
                {90017, 90017, 0, 0, &msg::kErrHostBuffersStatus90017, 2},
                {90018, 90018, 0, 0, &msg::kErrHostBuffersStatus90018, 2},
                {90019, 90019, 0, 0, &msg::kErrHostBuffersStatus90019, 2},
                {90021, 90021, 0, 0, &msg::kErrHostBuffersStatus90021, 2},
                {90022, 90022, 0, 0, &msg::kErrHostBuffersStatus90022, 2},
            });
    return table;
}

// The rows cover 700001, 700002 and, without a gap, 800000 to 808999. The last two are out of
// numeric order, which changes nothing because no ranges overlap: 800500 passes ten rows and then
// matches kErrGpuPassesRender. If a new range overlaps another, the narrower one has to come
// first.
const ErrorMessageTable& tableGpuPasses() {
    static const ErrorMessageTable table(
        40, {
                {700001, 700001, 0, 2, &msg::kErrGpuPassesMeshSize, 1},
                {700002, 700002, 0, 2, &msg::kErrGpuPassesMeshData, 1},
                {801000, 801000, 0, 0, &msg::kErrGpuPassesNoProgramImage, 1},
                {801001, 801999, 0, 0, &msg::kErrGpuPassesProgram, 1},
                {808000, 808000, 0, 2, &msg::kErrGpuPassesShaderMissing, 1},
                {808001, 808001, 0, 2, &msg::kErrGpuPassesShaderParams, 1},
                {808002, 808002, 0, 2, &msg::kErrGpuPassesTextureMissing, 1},
                {808003, 808003, 0, 2, &msg::kErrGpuPassesBufferMissing, 1},
                {808004, 808004, 0, 0, &msg::kErrGpuPassesDeviceMemory, 1},
                {808005, 808999, 0, 2, &msg::kErrGpuPassesPassOther, 1},
                {800000, 800999, 0, 2, &msg::kErrGpuPassesRender, 0},
                {802000, 807999, 0, 2, &msg::kErrGpuPassesGpuOther, 1},
            });
    return table;
}

// Codes 700001 and 700002 also occur in tableGpuPasses with other messages, so a code has no
// meaning without its module id: 700001 gives kErrMeshMeshCapacity here and kErrGpuPassesMeshSize
// there. The last row takes the rest of the block, 700003 to 700999.
const ErrorMessageTable& tableMesh() {
    static const ErrorMessageTable table(30,
                                         {
                                             {700000, 700000, 0, 2, &msg::kErrMeshMeshTooLarge, 1},
                                             {700001, 700001, 0, 2, &msg::kErrMeshMeshCapacity, 1},
                                             {700002, 700002, 0, 2, &msg::kErrMeshMeshInvalid, 1},
                                             {700003, 700999, 0, 2, &msg::kErrMeshMeshOther, 0},
                                         });
    return table;
}

// The last row, 71000 to 71999, overlaps the single 71xxx codes above it and works as a catch-all
// only because the search stops at the first match. 71008 finds kErrHostServicesNoFrame with hint
// 0, while 71003 passes those rows and ends at kErrHostServicesHostOther. Placed before them, the
// wide row would hide them all.
const ErrorMessageTable& tableHostServices() {
    static const ErrorMessageTable table(
        210, {
                 {70000, 70021, 0, 1, &msg::kErrHostServicesServiceRefused, 1},
                 {70022, 70999, 0, 1, &msg::kErrHostServicesServiceUnknown, 1},
                 {71002, 71002, 0, 1, &msg::kErrHostServicesHostTooOld, 1},
                 {71008, 71008, 0, 1, &msg::kErrHostServicesNoFrame, 0},
                 {71009, 71009, 0, 1, &msg::kErrHostServicesPixelFormat, 1},
                 {71011, 71011, 0, 1, &msg::kErrHostServicesNoHostTable, 1},
                 {71013, 71013, 0, 1, &msg::kErrHostServicesNoValueText, 1},
                 {71014, 71014, 0, 1, &msg::kErrHostServicesHostMode, 1},
                 {71016, 71016, 0, 1, &msg::kErrHostServicesZeroSize, 0},
                 {71017, 71017, 0, 1, &msg::kErrHostServicesNotPlaced, 1},
                 {71020, 71020, 0, 1, &msg::kErrHostServicesGeometry, 1},
                 {71000, 71999, 0, 1, &msg::kErrHostServicesHostOther, 1},
             });
    return table;
}

// Codes are compared as signed values, so the u32 constants go through code(): 0x80000005 becomes
// -2147483643, and kMinCode is 0x80000000. These constants all have the top bit set, so the cast
// keeps their order and a range from 0x80010000 to -1 (0xFFFFFFFF) is valid. Together the rows
// cover every 32-bit value, so find never reaches the default entry.
const ErrorMessageTable& tableHostWriteBack() {
    static const ErrorMessageTable table(
        211, {
                 {code(0x80000001u), code(0x80000001u), 0, 1, &msg::kErrHostWriteBackNotFound, 1},
                 {code(0x80000005u), code(0x80000005u), 0, 1, &msg::kErrHostWriteBackNoValue, 0},
                 {kMinCode, kMinCode, 0, 1, &msg::kErrHostWriteBackFailed, 1},
                 {code(0x80000002u), code(0x80000004u), 0, 1, &msg::kErrHostWriteBackRefused, 1},
                 {code(0x80000006u), code(0x8000FFFFu), 0, 1, &msg::kErrHostWriteBackHostError, 1},
                 {code(0x80010000u), -1, 0, 1, &msg::kErrHostWriteBackNegative, 1},
                 {1, 65535, 0, 1, &msg::kErrHostWriteBackPositive, 1},
                 {65536, 2147483647, 0, 1, &msg::kErrHostWriteBackLarge, 1},
                 {0, 0, 0, 1, &msg::kErrHostWriteBackZero, 1},
             });
    return table;
}

// Row order matters here: the range from kMinCode to -1 also holds the three codes before it, so
// those must stay first. 0x80000005 stops at kErrHostCallsNoValue, while 0x80000002 goes on to
// kErrHostCallsNegative. Zero shares a row with the positive codes, unlike in tableHostWriteBack,
// where it has its own.
const ErrorMessageTable& tableHostCalls() {
    static const ErrorMessageTable table(
        212, {
                 {code(0x80000001u), code(0x80000001u), 0, 1, &msg::kErrHostCallsNotFound, 0},
                 {code(0x80000005u), code(0x80000005u), 0, 1, &msg::kErrHostCallsNoValue, 1},
                 {kMinCode, kMinCode, 0, 1, &msg::kErrHostCallsFailed, 1},
                 {kMinCode, -1, 0, 1, &msg::kErrHostCallsNegative, 1},
                 {0, 2147483647, 0, 1, &msg::kErrHostCallsUnexpected, 1},
             });
    return table;
}

// From 0x80000010 to 0x8000016F each row takes a block of sixteen codes, so the low hex digit does
// not matter: 0x80000047 lies in 0x80000040 to 0x8000004F and gives kErrHostDrawingDrawingFont.
// Wider rows take 0x80000170 up to -1. No ranges overlap, and with the rows for positive codes and
// zero they cover every value, so a new narrower row has to come before the block that holds it.
const ErrorMessageTable& tableHostDrawing() {
    static const ErrorMessageTable table(
        213,
        {
            {kMinCode, kMinCode, 0, 1, &msg::kErrHostDrawingFailed, 1},
            {code(0x80000001u), code(0x80000001u), 0, 1, &msg::kErrHostDrawingNotFound, 1},
            {code(0x80000002u), code(0x80000002u), 0, 1, &msg::kErrHostDrawingArgument, 1},
            {code(0x80000003u), code(0x80000003u), 0, 1, &msg::kErrHostDrawingMemory, 1},
            {code(0x80000004u), code(0x80000004u), 0, 1, &msg::kErrHostDrawingUnsupported, 1},
            {code(0x80000005u), code(0x80000005u), 0, 1, &msg::kErrHostDrawingNoValue, 1},
            {code(0x80000010u), code(0x8000001Fu), 0, 1, &msg::kErrHostDrawingDrawingSurface, 1},
            {code(0x80000020u), code(0x8000002Fu), 0, 1, &msg::kErrHostDrawingDrawingSupplier, 1},
            {code(0x80000030u), code(0x8000003Fu), 0, 1, &msg::kErrHostDrawingDrawingColour, 1},
            {code(0x80000040u), code(0x8000004Fu), 0, 1, &msg::kErrHostDrawingDrawingFont, 1},
            {code(0x80000050u), code(0x8000005Fu), 0, 1, &msg::kErrHostDrawingDrawingPath, 1},
            {code(0x80000060u), code(0x8000006Fu), 0, 1, &msg::kErrHostDrawingDrawingLine, 1},
            {code(0x80000070u), code(0x8000007Fu), 0, 1, &msg::kErrHostDrawingDrawingFill, 1},
            {code(0x80000006u), code(0x8000000Fu), 0, 1, &msg::kErrHostDrawingOther, 0},
            {code(0x80000080u), code(0x8000008Fu), 0, 1, &msg::kErrHostDrawingDrawingText, 1},
            {code(0x80000090u), code(0x8000009Fu), 0, 1, &msg::kErrHostDrawingDrawingImage, 1},
            {code(0x800000A0u), code(0x800000AFu), 0, 1, &msg::kErrHostDrawingDrawingClip, 1},
            {code(0x800000B0u), code(0x800000BFu), 0, 1, &msg::kErrHostDrawingDrawingTransform, 1},
            {code(0x800000C0u), code(0x800000CFu), 0, 1, &msg::kErrHostDrawingDrawingEvent, 1},
            {code(0x800000D0u), code(0x800000DFu), 0, 1, &msg::kErrHostDrawingDrawingCursor, 1},
            {code(0x800000E0u), code(0x800000EFu), 0, 1, &msg::kErrHostDrawingDrawingPen, 1},
            {code(0x800000F0u), code(0x800000FFu), 0, 1, &msg::kErrHostDrawingDrawingBrush, 1},
            {code(0x80000100u), code(0x8000010Fu), 0, 1, &msg::kErrHostDrawingDrawingGradient, 1},
            {code(0x80000110u), code(0x8000011Fu), 0, 1, &msg::kErrHostDrawingDrawingArc, 1},
            {code(0x80000120u), code(0x8000012Fu), 0, 1, &msg::kErrHostDrawingDrawingRectangle, 1},
            {code(0x80000130u), code(0x8000013Fu), 0, 1, &msg::kErrHostDrawingDrawingRegion, 1},
            {code(0x80000140u), code(0x8000014Fu), 0, 1, &msg::kErrHostDrawingDrawingBuffer, 1},
            {code(0x80000150u), code(0x8000015Fu), 0, 1, &msg::kErrHostDrawingDrawingLayer, 1},
            {code(0x80000160u), code(0x8000016Fu), 0, 1, &msg::kErrHostDrawingDrawingWidget, 1},
            {code(0x80000170u), code(0x8000FFFFu), 0, 1, &msg::kErrHostDrawingDrawingHigh, 1},
            {code(0x80010000u), code(0x8FFFFFFFu), 0, 1, &msg::kErrHostDrawingDrawingVendor, 1},
            {code(0x90000000u), -1, 0, 1, &msg::kErrHostDrawingDrawingNegative, 1},
            {1, 2147483647, 0, 1, &msg::kErrHostDrawingDrawingPositive, 1},
            {0, 0, 0, 1, &msg::kErrHostDrawingDrawingZero, 1},
        });
    return table;
}

} // namespace error_tables

// Only the table asked for is built, since each case calls its own function. The cases name the
// same ids as the switch in moduleSourceName, so a new module needs a case in both.
const ErrorMessageTable& errorMessageTable(ModuleId module) {
    using namespace error_tables;
    switch (module) {
    case module::kRuntime:
        return tableRuntime();
    case module::kMeshBuffers:
        return tableMesh();
    case module::kGpuPasses:
        return tableGpuPasses();
    case module::kHostBuffers:
        return tableHostBuffers();
    case module::kCudaDriver:
        return tableCudaDriver();
    case module::kCudaRuntime:
        return tableCudaRuntime();
    case module::kOpenCl:
        return tableOpenCl();
    // The two reserved ids have empty tables, so every code gets the default entry, but its module
    // field still says 120 or 200, where tableDefault would say 0.
    case module::kReserved120:
        return tableReserved120();
    case module::kReserved200:
        return tableReserved200();
    case module::kHostServices:
        return tableHostServices();
    case module::kHostWriteBack:
        return tableHostWriteBack();
    case module::kHostCalls:
        return tableHostCalls();
    case module::kHostDrawing:
        return tableHostDrawing();
    // Ids without a case share one table whose module is 0, so the entry no longer tells which id
    // was asked for.
    default:
        return tableDefault();
    }
}

} // namespace me
