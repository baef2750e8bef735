/*
 * Lets tests drive the registry and cache through the CUDA slot without CUDA itself. FakeCudaRow
 * installs functions that make the fake records and devices, and its destructor puts the former
 * row back. A device gets its record either directly, through open, or by key from the registry
 * while it is read from a blob, so the records must be read first.
 */
#pragma once

// A fake second back-end for the device lists: records with one field of their own, devices
// that open when their record says so. Installed in the CUDA row while a FakeCudaRow lives.

#include "gpu/backends/devices/backend_row.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_record.h"
#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/devices/gpu_device.h"

#include <memory>
#include <string>

namespace me::test {

class FakeRecord final : public DeviceRecord {
public:
    FakeRecord() : DeviceRecord(kFrameworkCuda) {}
    std::string describe(std::int32_t kind) const override {
        return "fake " + std::to_string(kind) + " " + key.toText();
    }
    void writeDetails(BlobWriter& writer) const override { writer.writeRaw(opens); }
    bool readDetails(BlobReader& reader) override { return reader.readRaw(opens); }
    std::int32_t opens = 0; // 1: a device opens from it
};

class FakeDevice final : public GpuDevice {
public:
    explicit FakeDevice(PackedStatus status) : GpuDevice(kFrameworkCuda, status) {}
    PackedStatus open(const std::shared_ptr<DeviceRecord>& record) override {
        // The cast gives null for a null record or another back-end's record. A FakeRecord whose
        // opens is not 1 is kept although opening fails, so info() still returns it.
        record_ = std::dynamic_pointer_cast<FakeRecord>(record);
        if (!record_ || record_->opens != 1)
            return {device_status::kNotOpenable, 0};
        return {};
    }
    const DeviceRecord* info() const override { return record_.get(); }
    void writeFields(BlobWriter& writer) const override { writer.writeRaw(std::int32_t(42)); }
    bool readFields(DeviceRegistry& registry, BlobReader& reader) override {
        // Starts at 0 so that a failed read cannot pass the test for 42, the value writeFields
        // stores. The key must be set before this call, as the lookup uses it.
        std::int32_t value = 0;
        reader.readRaw(value);
        record_ = std::dynamic_pointer_cast<FakeRecord>(registry.find(key));
        return record_ && value == 42;
    }
    void attachHostDevice(DeviceRegistry&, std::int32_t hostIndex, const void*) override {
        // The last key field is 0 for a host device. Clearing the status makes the device usable
        // without any record, so info() stays null.
        key = {hostIndex, kFrameworkCuda, 0};
        status.clear();
    }
    std::shared_ptr<FakeRecord> record_;
};

inline std::shared_ptr<FakeRecord> fakeRecord(std::int32_t index, std::int32_t opens) {
    auto record = std::make_shared<FakeRecord>();
    record->key = {index, kFrameworkCuda, 1};
    record->opens = opens;
    return record;
}

class FakeCudaRow {
public:
    FakeCudaRow() {
        BackendRow row;
        row.isAvailable = [] { return true; };
        row.makeRecord = [](const DeviceKey& key) -> std::shared_ptr<DeviceRecord> {
            auto record = std::make_shared<FakeRecord>();
            record->key = key;
            return record;
        };
        row.makeDevice = [](PackedStatus status) -> std::shared_ptr<GpuDevice> {
            return std::make_shared<FakeDevice>(status);
        };
        // Captures this and reads the list when called, so tests may fill discovered after
        // construction. It is also why the object must not be copied or die while its row is
        // installed.
        row.discover = [this](DeviceRegistry& registry) {
            for (const auto& record : discovered)
                registry.add(record);
        };
        row.makeHostDevice = [](DeviceCache&) -> std::shared_ptr<GpuDevice> {
            return std::make_shared<FakeDevice>(PackedStatus{device_status::kNotOpened, 0});
        };
        previous_ = setBackendRow(kFrameworkCuda, std::move(row));
    }
    // Nested rows must end in reverse order, or an older row would be put back over a newer one.
    ~FakeCudaRow() { setBackendRow(kFrameworkCuda, std::move(previous_)); }
    FakeCudaRow(const FakeCudaRow&) = delete;
    FakeCudaRow& operator=(const FakeCudaRow&) = delete;

    std::vector<std::shared_ptr<FakeRecord>> discovered;

private:
    BackendRow previous_;
};

} // namespace me::test
