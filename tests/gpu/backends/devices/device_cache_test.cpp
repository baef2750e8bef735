/*
 * Exercises the registry of device records and the cache that keeps one registry and one device
 * list for OpenCL and for CUDA. Most tests write a cache or registry to a blob, or build such a
 * blob by hand, and read it into a fresh object. The blob holds OpenCL records, OpenCL devices,
 * CUDA records and CUDA devices in that order; records precede their devices because a device
 * being read looks its record up by key. Tests that need CUDA entries keep a FakeCudaRow alive,
 * since reading creates records and devices through the installed row.
 */
#include "env_override.h"
#include "fake_backend.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device_record.h"
#include "host/host_abi.h"
#include "runtime/trace/snapshot_registry.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::FakeCudaRow;
using test::fakeRecord;

BlobReader readerOf(const BlobWriter& writer) {
    BlobReader reader;
    reader.load(writer.bytes());
    return reader;
}

TEST(DeviceRegistry, AddReplacesARecordOfTheSameKeyInPlace) {
    DeviceRegistry registry;
    // The third record has the key of the first but another opens value, so comparing pointers at
    // position 0 shows that the old record was replaced and not moved behind the second.
    auto first = fakeRecord(0, 0), second = fakeRecord(1, 0), again = fakeRecord(0, 1);
    registry.add(first);
    registry.add(second);
    registry.add(again);
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.order()[0], again);
    EXPECT_EQ(registry.order()[1], second);
    EXPECT_EQ(registry.find({0, 2, 1}), again);
    EXPECT_EQ(registry.listText(), "\nfake 1 Oc0\nfake 1 Oc1");
}

TEST(DeviceRegistry, StoredRecordsKeepTheirFieldsButTheThirdAlignment) {
    const FakeCudaRow row;
    DeviceRegistry registry;
    auto record = fakeRecord(4, 1);
    record->status = {90021, -7};
    record->totalMemory = 1ull << 33;
    // Three different non-zero alignments make the lost one visible: 1024 and 512 come back, while
    // 256 is not stored and reads as 0.
    record->rowAlignment = {1024, 512, 256};
    registry.add(record);
    BlobWriter writer;
    registry.write(writer);

    DeviceRegistry back;
    BlobReader reader = readerOf(writer);
    back.read(reader);
    EXPECT_EQ(reader.remaining(), 0u);
    ASSERT_EQ(back.size(), 1u);
    // A cast to a reference throws if the row made another record type, so a wrong type cannot
    // slip through to the checks below.
    const auto& read = dynamic_cast<const test::FakeRecord&>(*back.order()[0]);
    EXPECT_EQ(read.key, record->key);
    EXPECT_EQ(read.status, record->status);
    EXPECT_EQ(read.totalMemory, record->totalMemory);
    EXPECT_EQ(read.rowAlignment, (std::array<std::uint64_t, 3>{1024, 512, 0}));
    EXPECT_EQ(read.opens, 1);
}

TEST(DeviceCache, AnEmptyCacheIsFourZeroCounts) {
    BlobWriter writer;
    DeviceCache().writeEntries(writer);
    ASSERT_EQ(writer.size(), 64u);
    // Each count is a 16-byte record: the length 8 in its first byte, then a 64-bit zero. Four of
    // them start at 0, 16, 32 and 48.
    for (std::size_t i = 0; i < 64; i += 16) {
        EXPECT_EQ(writer.bytes()[i], 8);
        for (std::size_t j = 8; j < 16; ++j)
            EXPECT_EQ(writer.bytes()[i + j], 0);
    }
}

TEST(DeviceCache, StatusDevicesKeepTheirStatusThroughABlob) {
    DeviceCache cache;
    cache.addStatusDevices({device_status::kEnumerationTimedOut, 0});
    ASSERT_EQ(cache.openClDevices.size(), 1u);
    ASSERT_EQ(cache.cudaDevices.size(), 1u);
    EXPECT_EQ(cache.openClDevices[0]->framework, kFrameworkOpenCl);
    BlobWriter writer;
    cache.writeEntries(writer);

    DeviceCache back;
    BlobReader reader = readerOf(writer);
    back.read(reader);
    // Without a CUDA back-end its status device is a placeholder.
    for (const DeviceList* list : {&back.openClDevices, &back.cudaDevices}) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(list->front()->status.code, device_status::kEnumerationTimedOut);
        EXPECT_FALSE(list->front()->usable());
    }

    const std::string dump = SnapshotRegistry::instance().dump("\n", false);
    // Per half: the usable devices and the devices stored.
    EXPECT_NE(dump.find("GDPG;Cu=0/1;OC=0/1"), std::string::npos) << dump;
}

TEST(DeviceCache, ListsEndAtAnUnknownFrameworkOrTheEndOfTheBlob) {
    const FakeCudaRow row;
    DeviceCache cache;
    cache.cudaRecords.add(fakeRecord(0, 1));
    auto device = std::make_shared<test::FakeDevice>(PackedStatus{});
    device->key = {0, kFrameworkCuda, 1};
    // The same device is listed twice, so the blob ends with two equal runs of bytes and the size
    // of one run locates the second.
    cache.cudaDevices = {device, device};
    BlobWriter writer;
    cache.writeEntries(writer);
    // The second stored device becomes framework 5.
    std::vector<unsigned char> bytes = writer.bytes();
    BlobWriter one;
    device->save(one);
    // Stepping back by one saved device reaches the start of the last one; the extra 8 skip the
    // length of its first record and land on the low byte of the framework number.
    const std::size_t second = bytes.size() - one.size() + 8;
    bytes[second] = 5;

    DeviceCache back;
    BlobReader reader;
    reader.load(bytes);
    back.read(reader);
    ASSERT_EQ(back.cudaDevices.size(), 1u);
    EXPECT_TRUE(back.cudaDevices[0]->usable());

    // A count of 2^40 over one stored device ends after it.
    BlobWriter huge;
    // An empty registry comes first because the reader expects the OpenCL records before the
    // OpenCL device count.
    DeviceRegistry().write(huge);
    huge.writeValue64(1ull << 40);
    makePlaceholderDevice({device_status::kNoSharedDevice, 0})->save(huge);
    BlobReader hugeReader = readerOf(huge);
    DeviceCache big;
    big.read(hugeReader);
    EXPECT_EQ(big.openClDevices.size(), 1u);
}

TEST(DeviceCache, AHugeCountOverOneRecordEndsAtOnce) {
    const FakeCudaRow row;
    BlobWriter writer;
    // Built by hand in the order the registry reads: count, framework, key, four 64-bit values and
    // finally the fake's own opens field. A loop that went on for the whole count would run about
    // 1.1 trillion rounds.
    writer.writeValue64(1ull << 40);
    writer.writeRaw(std::int32_t(kFrameworkCuda));
    writeDeviceKey(writer, {0, kFrameworkCuda, 1});
    for (int i = 0; i < 4; ++i)
        writer.writeValue64(0);
    writer.writeRaw(std::int32_t(1));
    DeviceRegistry registry;
    BlobReader reader = readerOf(writer);
    registry.read(reader);
    EXPECT_EQ(registry.size(), 1u);
}

TEST(DeviceCache, DevicesKeepTheirRecordsWhenTheRegistryIsReplaced) {
    const FakeCudaRow row;
    DeviceCache cache;
    cache.cudaRecords.add(fakeRecord(0, 1));
    auto device = std::make_shared<test::FakeDevice>(PackedStatus{});
    ASSERT_TRUE(device->open(cache.cudaRecords.order()[0]).ok());
    BlobReader empty;
    // Reading an empty blob empties the registry. The device holds a shared pointer to its record,
    // so info() still points to a live object afterwards.
    cache.cudaRecords.read(empty);
    EXPECT_EQ(cache.cudaRecords.size(), 0u);
    ASSERT_NE(device->info(), nullptr);
    EXPECT_EQ(device->info()->key, (DeviceKey{0, kFrameworkCuda, 1}));
}

TEST(DeviceCache, OpeningStopsAtTheFirstUsableDevice) {
    // Only the fake devices: an own OpenCL device would stay open after the cache.
    const test::EnvOverride gpuOnly("ME_OPENCL_ACCEPT_CPU", "0");
    FakeCudaRow row;
    // Record 0 refuses to open, record 1 opens, and record 2 would open too but is not tried. The
    // failed device stays in the list with its status, which gives two devices over three records.
    row.discovered = {fakeRecord(0, 0), fakeRecord(1, 1), fakeRecord(2, 1)};
    DeviceCache cache;
    cache.enumerate();
    ASSERT_EQ(cache.cudaDevices.size(), 2u);
    EXPECT_EQ(cache.cudaDevices[0]->status.code, device_status::kNotOpenable);
    EXPECT_TRUE(cache.cudaDevices[1]->usable());
    EXPECT_EQ(cache.cudaDevices[1]->key, (DeviceKey{1, kFrameworkCuda, 1}));
    EXPECT_EQ(cache.cudaRecords.size(), 3u);

    // Read back into a fresh cache: the devices find their records again.
    BlobWriter writer;
    cache.writeEntries(writer);
    DeviceCache back;
    BlobReader reader = readerOf(writer);
    back.read(reader);
    ASSERT_EQ(back.cudaDevices.size(), 2u);
    EXPECT_EQ(back.cudaDevices[0]->status.code, device_status::kNotOpenable);
    EXPECT_TRUE(back.cudaDevices[1]->usable());
    // Comparing addresses shows that the device is tied to the record in the new registry and not
    // to a copy. FakeDevice finds it there by the key {1, CUDA, 1}.
    EXPECT_EQ(back.cudaDevices[1]->info(), back.cudaRecords.order()[1].get());
}

TEST(DeviceCache, AStoredDeviceWithoutItsRecordCannotBeUsed) {
    const FakeCudaRow row;
    BlobWriter writer;
    // The hand-made blob follows the cache's order: no OpenCL records, no OpenCL devices, no CUDA
    // records, then one CUDA device. Its own field reads correctly, so the failed record lookup
    // alone makes readFields return false; the device stays listed with an error status.
    DeviceRegistry().write(writer);
    writer.writeValue64(0);
    DeviceRegistry().write(writer); // no CUDA records
    writer.writeValue64(1);
    auto device = std::make_shared<test::FakeDevice>(PackedStatus{});
    device->key = {0, kFrameworkCuda, 1};
    device->save(writer);
    DeviceCache cache;
    BlobReader reader = readerOf(writer);
    cache.read(reader);
    ASSERT_EQ(cache.cudaDevices.size(), 1u);
    EXPECT_EQ(cache.cudaDevices[0]->status.code, device_status::kFieldsUnreadable);
}

TEST(DeviceCache, HostDevicesOfUnknownFrameworksArePlaceholders) {
    unsigned char record[abi::gpu_device::kSize] = {};
    abi::store<std::int32_t>(record, abi::gpu_device::kFramework, 7);
    DeviceCache cache;
    const auto device = cache.deviceForHost(record, 0);
    EXPECT_EQ(device->framework, kFrameworkNone);
    // The second status field carries the framework number the host gave, here 7.
    EXPECT_EQ(device->status, (PackedStatus{device_status::kHostFrameworkUnknown, 7}));
    // A framework whose row is empty is not known either.
    abi::store<std::int32_t>(record, abi::gpu_device::kFramework, 0);
    // Installing an empty row returns the former one, which is kept and put back before
    // FakeCudaRow installs its own. Otherwise the fake would later restore the empty row.
    BackendRow cudaRow = setBackendRow(kFrameworkCuda, {});
    EXPECT_EQ(cache.deviceForHost(record, 0)->status.code, device_status::kHostFrameworkUnknown);
    setBackendRow(kFrameworkCuda, std::move(cudaRow));
    const FakeCudaRow row;
    const auto cuda = cache.deviceForHost(record, 3);
    EXPECT_TRUE(cuda->usable());
    // H marks a host device, c the CUDA framework, and 3 is the host index passed in.
    EXPECT_EQ(cuda->key.toText(), "Hc3");
}

} // namespace
} // namespace me
