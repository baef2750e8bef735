/*
 * Keeps device records in two containers that share them: a map for lookup by key and a vector for
 * the order. Every record, discovered or read from a blob, is meant to enter through add, which
 * keeps the two in step and passes the record's descriptions to a process-wide sink. The stored
 * form is a count followed by the records in order, each led by its framework so that the reader
 * can make the right type of record. The sink has its own lock; the registry itself has none.
 */
#include "gpu/backends/devices/device_registry.h"

#include "gpu/backends/devices/backend_row.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_record.h"
#include "gpu/backends/devices/device_texts.h"
#include "gpu/backends/devices/gpu_device.h"
#include "platform/lock.h"
#include "platform/never_destroyed.h"

#include <algorithm>

namespace me {
namespace {

// One sink for the whole process; the lock guards only its replacement and copying.
struct NamesSink {
    Mutex lock;
    DeviceNamesSink sink;
};

NamesSink& namesSink() {
    static NeverDestroyed<NamesSink> sink; // outlives every registry
    return *sink;
}

} // namespace

void setDeviceNamesSink(DeviceNamesSink sink) {
    NamesSink& s = namesSink();
    const ScopedLock guard = s.lock.lock();
    s.sink = std::move(sink);
}

void DeviceRegistry::add(std::shared_ptr<DeviceRecord> record) {
    if (!record)
        return;
    // Taken before the record is moved into the containers further down.
    std::string longText = record->describe(DeviceRecord::kLongDescription);
    std::string shortText = record->describe(DeviceRecord::kShortDescription);
    DeviceNamesSink sink;
    {
        NamesSink& s = namesSink();
        const ScopedLock guard = s.lock.lock();
        // The copy lets the sink run without the lock held, so it may itself call
        // setDeviceNamesSink. A sink just replaced can therefore still get a call already under
        // way.
        sink = s.sink;
    }
    if (sink)
        sink(record->key, std::move(shortText), std::move(longText));
    // The map keeps its own copy of the key, so the key of a record must not change once it is
    // added.
    auto [it, inserted] = records_.try_emplace(record->key, record);
    if (inserted) {
        order_.push_back(std::move(record));
        return;
    }
    // Has to run before the map entry changes, because the old pointer is what finds the place in
    // the order. Adding B2 under B's key turns A, B, C into A, B2, C.
    std::replace(order_.begin(), order_.end(), it->second, record);
    it->second = std::move(record);
}

void DeviceRegistry::write(BlobWriter& writer) const {
    writer.writeValue64(order_.size());
    for (const auto& record : order_) {
        // Stored ahead of the key, which contains it again, because read needs it to make the
        // record that the key is read into.
        writer.writeRaw(record->key.framework);
        writeDeviceKey(writer, record->key);
        writer.writeValue64(record->status.word());
        writer.writeValue64(record->totalMemory);
        writer.writeValue64(record->rowAlignment[0]);
        writer.writeValue64(record->rowAlignment[1]);
        record->writeDetails(writer);
    }
}

void DeviceRegistry::read(BlobReader& reader) {
    std::uint64_t count = 0;
    // An unreadable count stays 0 and leaves the registry empty.
    reader.readValue64(count);
    records_.clear();
    order_.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        // A count larger than the blob ends with the blob.
        std::int32_t framework = 0;
        if (!reader.readRaw(framework))
            break;
        std::shared_ptr<DeviceRecord> record = makeRecord(framework);
        if (!record)
            continue;
        std::uint64_t status = 0;
        // Results are not checked from here on: a field that cannot be read keeps its default, and
        // the record is still added.
        readDeviceKey(reader, record->key);
        reader.readValue64(status);
        record->status = PackedStatus::fromWord(status);
        reader.readValue64(record->totalMemory);
        reader.readValue64(record->rowAlignment[0]);
        reader.readValue64(record->rowAlignment[1]);
        record->readDetails(reader);
        // Comes last because add files the record under its key and asks it for its descriptions.
        // Stored records with equal keys merge into one here.
        add(std::move(record));
    }
}

// The key is a default one; the caller fills it in before adding the record.
std::shared_ptr<DeviceRecord> DeviceRegistry::makeRecord(std::int32_t framework) {
    if (framework != kFrameworkOpenCl && framework != kFrameworkCuda)
        return nullptr;
    const BackendRow row = backendRow(framework);
    return row.makeRecord ? row.makeRecord(DeviceKey{}) : nullptr;
}

void DeviceRegistry::enumerateAll() {
    for (const std::int32_t framework : {kFrameworkOpenCl, kFrameworkCuda})
        if (const BackendRow row = backendRow(framework); row.discover)
            row.discover(*this);
}

// The separator precedes each record, so two records give a text that begins with a line break; no
// records give an empty text.
std::string DeviceRegistry::listText() const {
    std::string text;
    for (const auto& record : order_) {
        text += kDeviceListSeparator;
        text += record->describe(DeviceRecord::kLongDescription);
    }
    return text;
}

std::shared_ptr<DeviceRecord> DeviceRegistry::find(const DeviceKey& key) const {
    auto it = records_.find(key);
    return it == records_.end() ? nullptr : it->second;
}

} // namespace me
