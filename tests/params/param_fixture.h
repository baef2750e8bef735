#pragma once

// Parameters run against the host stand-in's records, without the dispatch: each call builds its
// own context over the stand-in's input and output records and parameter array.

#include "call_contexts.h"
#include "error_capture.h"
#include "host/records/param_registry.h"
#include "host_standin.h"
#include "params/param_def.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace me::test {

class ParamTest : public ::testing::Test {
protected:
    ParamTest() { clearPendingError(); }
    ~ParamTest() override { clearPendingError(); }

    std::unique_ptr<CallContext> call(std::uint32_t command, void* extra = nullptr) {
        return paramCommandContext(host, command, extra);
    }
    std::unique_ptr<CallContext> callback() { return paramCallbackContext(host); }
    // Parameter set-up as the dispatch runs it: the registry refilled, the records handed over.
    void setUpParams() {
        auto context = call(abi::command::kParamSetup);
        registry.clear();
        root.addToHost(*context);
        context->paramTable().applyChanges(*context);
    }
    // Runs body in a command-entry call, then writes the call's changes back to the host.
    template <typename Body>
    void inCall(std::uint32_t command, Body&& body) {
        std::int32_t changed = 0;
        auto context = call(command, command == abi::command::kParamChanged ? &changed : nullptr);
        body(*context);
        context->paramTable().applyChanges(*context);
    }

    standin::ParamBytes& hostRecord(const ParamDef& param) {
        return host.params().at(std::size_t(param.hostIndex()));
    }
    template <typename T>
    T field(const ParamDef& param, std::size_t offset) {
        return abi::load<T>(hostRecord(param).data(), offset);
    }
    template <typename T>
    void setField(const ParamDef& param, std::size_t offset, T value) {
        abi::store<T>(hostRecord(param).data(), offset, value);
    }
    std::uint32_t uiFlags(const ParamDef& param) {
        return field<std::uint32_t>(param, abi::param::kUiFlags);
    }
    std::string recordName(const ParamDef& param) {
        const char* name =
            reinterpret_cast<const char*>(hostRecord(param).data()) + abi::param::kName;
        return std::string(name, strnlen(name, abi::param::kNameSize));
    }

    standin::Host host;
    ParamRegistry registry;
    ParamRoot root{registry};
};

} // namespace me::test
