// opencl-probe: loads the OpenCL entry table as the plug-in does and prints what it found,
// one fact per line: whether the table was loaded before asking, the load result, the entries
// (1 resolved, 0 not, in table order), a second load, and the device list.
//   opencl-probe [--threads N]   N threads start the back-end at once (default 1)
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/devices/device_record.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/opencl/opencl_api.h"
#include "platform/user_folders.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    int threads = 1;
    bool list = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--no-devices") == 0)
            list = false;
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
    }
    std::fflush(stdout);
    return 0;
}
