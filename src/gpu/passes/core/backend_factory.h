#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace me {

class DeviceTexture;
class ShaderDescriptor;
class ShaderProgram;

// How one device framework makes its program and texture objects. OpenCL (framework 1) is
// installed from the start; tests install recording back-ends in its place.
struct BackendFactory {
    std::function<std::unique_ptr<ShaderProgram>(const ShaderDescriptor&)> makeProgram;
    std::function<std::shared_ptr<DeviceTexture>()> makeTexture;
};

// Replaces the framework's factory; returns the one it had (empty when none).
BackendFactory installBackendFactory(std::int32_t framework, BackendFactory factory);

// Null for a framework without a factory.
std::unique_ptr<ShaderProgram> makeShaderProgram(std::int32_t framework,
                                                 const ShaderDescriptor& descriptor);
std::shared_ptr<DeviceTexture> makeDeviceTexture(std::int32_t framework);

// Installs a factory for as long as it lives and then puts the previous one back.
class ScopedBackendFactory {
public:
    ScopedBackendFactory(std::int32_t framework, BackendFactory factory)
        : framework_(framework), previous_(installBackendFactory(framework, std::move(factory))) {}
    ~ScopedBackendFactory() { installBackendFactory(framework_, std::move(previous_)); }
    ScopedBackendFactory(const ScopedBackendFactory&) = delete;
    ScopedBackendFactory& operator=(const ScopedBackendFactory&) = delete;

private:
    std::int32_t framework_;
    BackendFactory previous_;
};

} // namespace me
