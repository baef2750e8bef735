/*
 * Turns a module id into a name: the switch picks a stored message, and only the one chosen is
 * decoded, in the current message language.
 */
#include "messages/trace.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"

namespace me {

std::string moduleSourceName(ModuleId id) {
    // Set before the switch so that an id without a case still leaves a valid message to decode at
    // the end.
    const StoredMessage* name = &msg::kModuleNameUnknown;
    switch (id) {
    case module::kRuntime:
        name = &msg::kModuleNameRuntime;
        break;
    case module::kMeshBuffers:
        name = &msg::kModuleNameMesh;
        break;
    case module::kGpuPasses:
        name = &msg::kModuleNameGpuPasses;
        break;
    case module::kHostBuffers:
        name = &msg::kModuleNameHostBuffers;
        break;
    case module::kCudaDriver:
        name = &msg::kModuleNameCudaDriver;
        break;
    case module::kCudaRuntime:
        name = &msg::kModuleNameCudaRuntime;
        break;
    case module::kOpenCl:
        name = &msg::kModuleNameOpenCl;
        break;
    // The reserved ids have names of their own although their message tables are empty, so the two
    // can still be told apart.
    case module::kReserved120:
        name = &msg::kModuleName120;
        break;
    case module::kReserved200:
        name = &msg::kModuleName200;
        break;
    case module::kHostServices:
        name = &msg::kModuleNameHostServices;
        break;
    case module::kHostWriteBack:
        name = &msg::kModuleNameHostWriteBack;
        break;
    case module::kHostCalls:
        name = &msg::kModuleNameHostCalls;
        break;
    case module::kHostDrawing:
        name = &msg::kModuleNameHostDrawing;
        break;
    default:
        break;
    }
    return LocalizedText(*name).text();
}

} // namespace me
