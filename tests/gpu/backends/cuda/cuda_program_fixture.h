#pragma once

// A CUDA device opened on the stand-in with its compute context current, a compiled-program
// cache in a fresh folder, and PTX texts in the shape the PTX build writes.

#include "cuda_standin_fixture.h"
#include "gpu/backends/cache/program_cache.h"
#include "gpu/backends/cuda/cuda_context_guard.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/backends/cuda/cuda_discovery.h"
#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/devices/kernel_source.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/stored_message.h"
#include "test_support.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace me::cuda::test {

// PTX of one kernel in both pixel forms, each with the given .param sizes.
inline std::string ptxText(int target, const std::string& entry,
                           const std::vector<int>& parameterBytes) {
    std::string text =
        ".version 8.0\n.target sm_" + std::to_string(target) + "\n.address_size 64\n";
    for (const char* suffix : {"K08", "K16"}) {
        const std::string name = entry + suffix;
        text += "\n.visible .entry " + name + "(";
        for (std::size_t i = 0; i < parameterBytes.size(); ++i)
            text += (i ? ",\n    " : "\n    ") + std::string(".param .align 8 .b8 ") + name +
                    "_param_" + std::to_string(i) + "[" + std::to_string(parameterBytes[i]) + "]";
        text += "\n)\n{\n    ret;\n}\n";
    }
    return text;
}

class CudaProgramTest : public CudaStandinTest {
protected:
    void SetUp() override {
        CudaStandinTest::SetUp();
        cache_ = std::make_unique<ProgramCache>(ProgramCache::forCuda());
        cache_->setRoot(juce::File(folder_.path().string()));
        addCudaDevices(registry_, CudaDriverInfo::of(13000, 13000));
        device_ = openDevice();
        guard_ = std::make_unique<CudaContextGuard>();
        guard_->pushDevice(*device_);
    }
    void TearDown() override {
        currentErrorContext().clear();
        guard_.reset();
        for (const auto& device : opened_)
            device->close();
        CudaStandinTest::TearDown();
    }

    // Another device over the stand-in's device 0: a new context, so an empty module slot.
    std::shared_ptr<CudaDevice> openDevice() {
        auto device = std::make_shared<CudaDevice>(PackedStatus{device_status::kNotOpened, 0});
        device->status = device->open(registry_.order().at(0));
        EXPECT_TRUE(device->status.ok());
        opened_.push_back(device);
        return device;
    }

    // A stored text, as the build stores PTX.
    StoredMessage stored(const std::string& text) {
        std::vector<std::uint8_t>& bytes = texts_.emplace_back();
        appendStoredRecord(bytes, 0, text, 1);
        return {bytes.data(), bytes.size()};
    }

    // A kernel of a program of its own code, with one image of the PTX for capability 50.
    KernelSource kernel(const std::string& code, const std::string& entry, const std::string& ptx,
                        std::int32_t launchShape = 0) {
        names_.push_back(code);
        const std::string& codeText = names_.back();
        names_.push_back(entry);
        const std::string& entryText = names_.back();
        std::vector<PtxImage>& images = images_.emplace_back();
        images.emplace_back(50, stored(ptx));
        return {codeText, StoredMessage{}, entryText, launchShape, images};
    }

    me::test::TempDir folder_;
    std::unique_ptr<ProgramCache> cache_;
    DeviceRegistry registry_;
    std::shared_ptr<CudaDevice> device_;
    std::unique_ptr<CudaContextGuard> guard_;

private:
    std::vector<std::shared_ptr<CudaDevice>> opened_;
    std::deque<std::vector<std::uint8_t>> texts_;
    std::deque<std::string> names_;
    std::deque<std::vector<PtxImage>> images_;
};

} // namespace me::cuda::test
