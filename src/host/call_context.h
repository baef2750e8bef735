#pragma once

#include "host/host_abi.h"
#include "host/records/host_param_cache.h"
#include "host/records/host_param_table.h"
#include "host/service_registry.h"
#include "runtime/values/version.h"

#include <cstdint>

namespace me {

// The record of one host call, built on the entry's stack before any other work and destroyed
// just before it returns: the host's records and arguments, the call's service tables and its
// parameter values. Destroying it releases every host service the call acquired.
class CallContext {
public:
    enum Kind : std::uint32_t {
        kInternal = 0,
        kCommand = 1,
        kCallback = 2,
        kCommandRender = 3,
        kCallbackRender = 4
    };

    // A context of no host call: every service lookup fails (71011).
    CallContext();
    // The process-wide context of work outside any host call; trace buffers that a thread makes
    // outside a host call carry it.
    static CallContext& internal();
    CallContext(std::uint32_t command, void* inData, void* outData, void* params,
                void* outputBuffer, void* extra);
    // A callback's context: kind is kCallback or kCallbackRender.
    CallContext(Kind kind, void* effectRef);
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;

    Kind kind() const { return kind_; }
    bool fromCommandEntry() const { return fromCommandEntry_; }
    bool isHostCall() const { return kind_ != kInternal; }
    bool isRenderCall() const { return kind_ == kCommandRender || kind_ == kCallbackRender; }
    ServiceRegistry& services() { return services_; }

    std::uint32_t command() const { return command_; }
    void* inData() const { return inData_; }
    void* outData() const { return outData_; }
    void* outputBuffer() const { return outputBuffer_; }
    void* changedParamExtra() const { return changedParamExtra_; }
    void* eventExtra() const { return eventExtra_; }
    HostParamTable& paramTable() { return paramTable_; }

    void* effectRef() const { return effectRef_; }
    const void* request() const { return request_; }
    std::int32_t* queryIndex() const { return queryIndex_; }
    void* dependencyOutput() const { return dependencyOutput_; }
    std::uint64_t frameCount() const { return frameCount_; }
    void* const* inputFrames() const { return inputFrames_; }
    void** outputFrame() const { return outputFrame_; }
    void setNextInputArgs(const void* request, std::int32_t* index, void* out);
    void setRenderArgs(const void* request, void* const* inputs, std::uint64_t count,
                       void** outputFrame);
    HostParamCache& paramCache() { return paramCache_; }

    // The number of host indices in the layout the plug-in declared at parameter set-up (its own
    // input included). Host records and values are read only up to it, whatever count the host
    // gives; before it is declared, nothing is read.
    void declareParamLayout(std::int32_t count);
    std::int32_t declaredParamCount() const { return declaredParamCount_; }

    // The effect reference the host gives for parameter calls: the input record's in
    // command-entry calls, the callback's own reference otherwise.
    void* hostEffectRef() const;

    Version paramVersion() const { return paramVersion_; }
    bool paramVersionSet() const { return versionSet_; }
    void setParamVersion(Version version);

    // Asks the host to refresh its parameter UI after this command (command-entry calls only).
    void raiseOutputFlag();

private:
    Kind kind_ = kInternal;
    bool fromCommandEntry_ = true;
    ServiceRegistry services_;
    std::uint32_t command_ = 0;
    void* inData_ = nullptr;
    void* outData_ = nullptr;
    void* outputBuffer_ = nullptr;
    void* changedParamExtra_ = nullptr;
    void* eventExtra_ = nullptr;
    HostParamTable paramTable_;
    void* effectRef_ = nullptr;
    const void* request_ = nullptr;
    std::int32_t* queryIndex_ = nullptr;
    void* dependencyOutput_ = nullptr;
    std::uint64_t frameCount_ = 0;
    void* const* inputFrames_ = nullptr;
    void** outputFrame_ = nullptr;
    HostParamCache paramCache_;
    std::int32_t declaredParamCount_ = 0;
    Version paramVersion_;
    bool versionSet_ = false;
};

// The HostBasicTable of a callback's effect reference, reached through the utility table of its
// environment record (null when any link is missing).
abi::HostTable basicTableOfReference(void* effectRef);

} // namespace me
