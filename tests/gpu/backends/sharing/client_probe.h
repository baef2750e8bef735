#pragma once

#include <cstddef>
#include <cstdint>

// What the client probe library answers about a device it picked.
struct ProbeDevice {
    std::int32_t framework;
    std::int32_t code;
    std::int32_t detail;
    void* context; // the OpenCL context, or null
};

extern "C" {
using ProbeMakeClients = void (*)(int count);
using ProbePick = ProbeDevice (*)(int client);
using ProbeEnumerations = int (*)();
using ProbeDeviceListing = void (*)(char* out, std::size_t size);
}
