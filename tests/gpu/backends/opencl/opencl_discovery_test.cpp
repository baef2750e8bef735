/*
 * Checks how OpenCL devices are found, described, ranked and stored. The first tests feed made-up
 * handles and descriptions to the record builder and the ranking, so they need no driver; the
 * later ones load the library and compare the records with what PoCL itself answers. A record's
 * key carries its index, first as counted during discovery and then renumbered by rank, and that
 * key also finds the device in the diagnostics.
 */
#include "env_override.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/opencl/opencl_device_record.h"
#include "gpu/backends/opencl/opencl_discovery.h"
#include "pocl_fixture.h"
#include "reports/diagnostic_info.h"
#include "runtime/errors/error_context.h"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace me {
namespace {

// Sets just the four values that the ranking tests vary; the other fields keep their defaults.
OpenClDeviceInfo infoOf(std::int32_t preferred, float version, std::int32_t vendorClass,
                        std::int32_t power) {
    OpenClDeviceInfo info;
    info.preferred = preferred;
    info.openClVersion = version;
    info.vendorClass = vendorClass;
    info.computePower = power;
    return info;
}

TEST(OpenClDiscovery, RanksStablyAndRenumbersEveryDevice) {
    // Two platforms of two and three devices; the second device cannot be described.
    const auto id = [](std::uintptr_t n) { return reinterpret_cast<cl_device_id>(n); };
    // Platform 0x200 is written first, but the devices are visited in order of platform handle: 1
    // and 2, then 3, 4 and 5. The index checks below rest on that order.
    const OpenClDeviceMap devices = {
        {reinterpret_cast<cl_platform_id>(0x200), {id(3), id(4), id(5)}},
        {reinterpret_cast<cl_platform_id>(0x100), {id(1), id(2)}},
    };
    const std::map<cl_device_id, OpenClDeviceInfo> infos = {
        {id(1), infoOf(1, 1.2f, 2, 100)},
        {id(3), infoOf(0, 3.0f, 0, 900)}, // a class-0 device of the named platform comes last
        {id(4), infoOf(1, 2.0f, 1, 10)},
        {id(5), infoOf(1, 1.2f, 2, 100)}, // equal to device 1, stays after it
    };
    std::vector<DeviceKey> running;
    OpenClRecordList records = buildOpenClDeviceRecords(
        devices, [&](OpenClDeviceRecord& record, cl_platform_id, cl_device_id device) {
            // The key is noted before the throw, so the failing device is counted as well and
            // running ends up with five entries for four records.
            running.push_back(record.key);
            if (!infos.count(device))
                throw std::runtime_error("no description");
            record.info = infos.at(device);
            record.info.device = device;
        });
    ASSERT_EQ(running.size(), 5u);
    for (std::size_t i = 0; i < running.size(); ++i)
        EXPECT_EQ(running[i], (DeviceKey{std::int32_t(i), kFrameworkOpenCl, 1}));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(currentErrorContext().isClear()); // the failure stayed with its device
    // The list now holds devices 1, 3, 4 and 5 with indices 0, 2, 3 and 4: a failed device leaves
    // a gap, which only the ranking closes.
    EXPECT_EQ(records[3]->key.index, 4);          // device 5 kept the index that counted device 2

    rankOpenClDeviceRecords(records);
    // Device 4 leads although its power is just 10, so power is weighed after version and vendor
    // class. Devices 1 and 5 tie and keep their order. Device 3 has the highest version and power
    // but is not preferred, which outweighs both.
    const cl_device_id order[] = {id(4), id(1), id(5), id(3)};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->info.device, order[i]) << i;
        // Keys follow the new order: device 4 had index 3 and becomes Oo0.
        EXPECT_EQ(records[i]->key.toText(), "Oo" + std::to_string(i));
    }
}

TEST(OpenClDiscovery, VendorAndPlatformRulesUseTheirPrefixes) {
    EXPECT_EQ(openClVendorClass("Intel(R) Corporation", "x"), 0);
    // Either string can decide the class: here the first matches nothing and the second gives 1.
    // Strings that begin with neither known prefix fall to class 2, as in the next case.
    EXPECT_EQ(openClVendorClass("x", "Advanced Micro Devices"), 1);
    EXPECT_EQ(openClVendorClass("The pocl project", "AuthenticAMD"), 2);
    // The result is 0 only when the flag is false and the name has the prefix; a true flag
    // outweighs the name.
    EXPECT_EQ(openClPreferred(false, "Intel(R) OpenCL"), 0);
    EXPECT_EQ(openClPreferred(false, "Other"), 1);
    EXPECT_EQ(openClPreferred(true, "Intel(R) OpenCL"), 1);
    // Power, then nothing: fully equal devices do not rank before each other.
    EXPECT_TRUE(ranksBefore(infoOf(1, 1.2f, 2, 20), infoOf(1, 1.2f, 2, 10)));
    EXPECT_FALSE(ranksBefore(infoOf(1, 1.2f, 2, 10), infoOf(1, 1.2f, 2, 10)));
    // Class 1 gets build options of its own, while classes 0 and 2 share theirs.
    EXPECT_NE(infoOf(1, 1.2f, 1, 0).buildOptions(), infoOf(1, 1.2f, 2, 0).buildOptions());
    EXPECT_EQ(infoOf(1, 1.2f, 0, 0).buildOptions(), infoOf(1, 1.2f, 2, 0).buildOptions());
}

TEST(OpenClDiscovery, StoredRecordsKeepTheirFieldsButNotTheRanking) {
    auto record = makeOpenClRecord({0, kFrameworkOpenCl, 1});
    // The ranking values 0, 0 and 77 differ from the 1, 2 and -1 expected after reading, so a
    // ranking value that slipped into the blob would show. 2.5 is exact in binary, which allows
    // the plain float comparison.
    record->info = infoOf(0, 2.5f, 0, 77);
    record->info.deviceName = "name";
    record->info.platformVendor = "vendor";
    record->info.computeUnits = 4;
    record->setImageFromBuffer(true);
    BlobWriter writer;
    record->writeDetails(writer);

    auto back = makeOpenClRecord({});
    BlobReader reader;
    reader.load(writer.bytes());
    EXPECT_TRUE(back->readDetails(reader));
    EXPECT_EQ(back->info.deviceName, "name");
    EXPECT_EQ(back->info.platformVendor, "vendor");
    EXPECT_EQ(back->info.openClVersion, 2.5f);
    EXPECT_EQ(back->info.computeUnits, 4);
    EXPECT_TRUE(back->imageFromBuffer());
    EXPECT_EQ(back->info.preferred, 1);
    EXPECT_EQ(back->info.vendorClass, 2);
    EXPECT_EQ(back->info.computePower, -1);

    // A short blob reads false, even though its last item is there.
    BlobWriter shortBlob;
    shortBlob.writeRaw(std::uint8_t(1));
    BlobReader shortReader;
    shortReader.load(shortBlob.bytes());
    EXPECT_FALSE(back->readDetails(shortReader));
}

TEST(OpenClDiscovery, WithoutTheCpuSwitchThereIsNoGpuHere) {
    initOpenCl();
    // Without a loaded library the registry would be empty for the wrong reason, so the load is
    // asserted before the switch is tested.
    ASSERT_TRUE(isOpenClLoaded());
    // A named object, so that the override still holds when addOpenClDevices runs.
    const test::EnvOverride off("ME_OPENCL_ACCEPT_CPU", "0");
    DeviceRegistry registry;
    addOpenClDevices(registry);
    EXPECT_EQ(registry.size(), 0u);
}

TEST(OpenClDiscovery, FindsThePoclDeviceAsPoclDescribesIt) {
    DeviceCache& cache = test::poclCache();
    ASSERT_EQ(cache.openClRecords.size(), 1u);
    const auto record = findOpenClRecord(cache.openClRecords, {0, kFrameworkOpenCl, 1});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->key.toText(), "Oo0");

    OpenClApi& cl = openClApi();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    // PoCL is asked directly, through the same entry table, so the expected values do not pass
    // through the discovery code. Only the first platform and its first CPU device are fetched,
    // which fits the single record asserted above.
    ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
    ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, nullptr), CL_SUCCESS);
    char name[256] = {}, platformName[256] = {};
    cl_ulong memory = 0;
    cl.clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name, name, nullptr);
    cl.clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof platformName, platformName, nullptr);
    cl.clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof memory, &memory, nullptr);
    EXPECT_EQ(record->info.device, device);
    EXPECT_EQ(record->info.platform, platform);
    EXPECT_EQ(record->info.deviceName, name);
    EXPECT_EQ(record->info.platformName, platformName);
    EXPECT_EQ(record->totalMemory, memory);
    EXPECT_GE(record->info.openClVersion, 1.2f);
    EXPECT_EQ(record->describe(DeviceRecord::kName), name);
    EXPECT_NE(record->describe(DeviceRecord::kLongDescription).find("Oo0"), std::string::npos);
    // A description number that the record does not know gives a question mark, not an error.
    EXPECT_EQ(record->describe(9), "?");

    ASSERT_EQ(cache.openClDevices.size(), 1u);
    EXPECT_TRUE(cache.openClDevices[0]->usable());
    // The device points at the very record in the cache, not at a copy.
    EXPECT_EQ(cache.openClDevices[0]->info(), record.get());

    // The process's diagnostics know the device by both descriptions.
    const auto devices = diagnosticInfo().snapshot().devices.entries();
    ASSERT_TRUE(devices.count(record->key));
    EXPECT_EQ(devices.at(record->key).displayText,
              record->describe(DeviceRecord::kShortDescription));
    EXPECT_EQ(devices.at(record->key).listText, record->describe(DeviceRecord::kLongDescription));
}

} // namespace
} // namespace me
