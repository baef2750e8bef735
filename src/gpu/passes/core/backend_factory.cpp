/*
 * Keeps a table from framework number to the functions that build its program and texture objects,
 * and builds those objects on request. Both make functions copy the entry under the table's lock
 * and call it once the lock is gone, so a factory may itself install or look up another one.
 */
#include "gpu/passes/core/backend_factory.h"

#include "gpu/backends/device_key.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "platform/lock.h"

#include <map>

namespace me {
namespace {

struct Factories {
    Mutex lock;
    std::map<std::int32_t, BackendFactory> byFramework;

    Factories() {
        byFramework[kFrameworkOpenCl] = {
            [](const ShaderDescriptor&) { return std::make_unique<OpenClShaderProgram>(); },
            [] { return std::make_shared<OpenClDeviceTexture>(); }};
    }
};

Factories& factories() {
    static Factories table;
    return table;
}

// A copy, so that the object is made outside the lock.
BackendFactory factoryOf(std::int32_t framework) {
    Factories& table = factories();
    const ScopedLock held = table.lock.lock();
    const auto found = table.byFramework.find(framework);
    // An unknown framework yields a factory with two empty functions, which the make functions
    // test for before calling.
    return found == table.byFramework.end() ? BackendFactory{} : found->second;
}

} // namespace

BackendFactory installBackendFactory(std::int32_t framework, BackendFactory factory) {
    Factories& table = factories();
    const ScopedLock held = table.lock.lock();
    // operator[] adds an empty entry for a new framework, so the exchange hands back an empty
    // factory the first time and the former one after that.
    BackendFactory& slot = table.byFramework[framework];
    return std::exchange(slot, std::move(factory));
}

std::unique_ptr<ShaderProgram> makeShaderProgram(std::int32_t framework,
                                                 const ShaderDescriptor& descriptor) {
    const BackendFactory factory = factoryOf(framework);
    return factory.makeProgram ? factory.makeProgram(descriptor) : nullptr;
}

std::shared_ptr<DeviceTexture> makeDeviceTexture(std::int32_t framework) {
    const BackendFactory factory = factoryOf(framework);
    return factory.makeTexture ? factory.makeTexture() : nullptr;
}

} // namespace me
