// opencl-probe: loads the OpenCL entry table as the plug-in does and prints what it found,
// one fact per line: whether the table was loaded before asking, the load result, the entries
// (1 resolved, 0 not, in table order), a second load, and the device list.
//   opencl-probe [--threads N]   N threads start the back-end at once (default 1)
//   opencl-probe --launch        also runs the test program's copy kernel on the first device
//                                and prints the error it left ("launch code module line")
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/devices/device_record.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/devices/texture_desc.h"
#include "gpu/backends/opencl/opencl_api.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/backends/opencl/opencl_program.h"
#include "gpu/backends/opencl/opencl_texture.h"
#include "platform/user_folders.h"
#include "runtime/errors/error_context.h"
#include "test_program.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads one texture and writes another through two buffers, one at an offset and one unbound.
void launchCopy(me::OpenClDevice& device) {
    const me::OutputRegion region{0, 0, 100, 50};
    me::OpenClProgram program;
    if (program.build(device, {"test_program", me::test_program::kTestProgramCl, "copyTexture", 0},
                      0)) {
        me::TextureDesc desc;
        desc.setLayout(&device, 0, "t", region, 0, 0, 0);
        me::OpenClTexture in, out;
        me::MemoryRef noBlock;
        (void)in.create(device, desc, noBlock);
        (void)out.create(device, desc, noBlock);
        const auto params = device.allocate(4096, 0, me::kDeviceMemory);
        const auto values = device.allocate(64, 0, me::kDeviceMemory);
        if (params && values) {
            const me::MemoryRef paramView(params->handle, me::kDeviceMemory, 4096, device);
            me::MemoryRef valueView(values->handle, me::kDeviceMemory, 64, device);
            valueView.advance(16);
            const std::int32_t block[3] = {0, 100, 50};
            const me::OpenClTextureArg textures[] = {{in.image(), in.sampler(), true},
                                                     {out.image(), nullptr, false}};
            const me::MemoryRef* buffers[] = {&valueView, nullptr};
            program.launch(device, region, paramView, block, sizeof block, textures, buffers);
        }
    }
    const me::ErrorRecord& error = me::currentErrorContext().top();
    std::printf("launch %u %u %u\n", error.code, std::uint32_t(error.module), error.line);
}

} // namespace

int main(int argc, char** argv) {
    int threads = 1;
    bool list = true;
    bool launch = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--no-devices") == 0)
            list = false;
        else if (std::strcmp(argv[i], "--launch") == 0)
            launch = true;
    }
    // The trace log is written only into an existing folder.
    me::applicationDataFolder(0).getChildFile("log").createDirectory();

    me::OpenClApi& api = me::openClApi();
    std::printf("before %d\n", api.isLoaded() ? 1 : 0);
    std::vector<std::thread> starters;
    for (int i = 0; i < threads; ++i)
        starters.emplace_back(me::initOpenCl);
    for (auto& thread : starters)
        thread.join();
    std::printf("loaded %d\n", api.isLoaded() ? 1 : 0);
    std::printf("entries %s %zu\n", api.entryMap().c_str(), api.resolvedEntries());
    std::printf("again %d\n", api.ensureLoaded() ? 1 : 0);
    if (list) {
        me::DeviceCache cache;
        cache.enumerate();
        std::printf("records %zu\n", cache.openClRecords.size());
        for (const auto& record : cache.openClRecords.order())
            std::printf("record %s %s\n", record->key.toText().c_str(),
                        record->describe(me::DeviceRecord::kName).c_str());
        for (const auto& device : cache.openClDevices)
            std::printf("device %s %d\n", device->key.toText().c_str(), device->status.code);
        if (launch && !cache.openClDevices.empty())
            if (auto* device = dynamic_cast<me::OpenClDevice*>(cache.openClDevices.front().get()))
                launchCopy(*device);
    }
    std::fflush(stdout);
    return 0;
}
