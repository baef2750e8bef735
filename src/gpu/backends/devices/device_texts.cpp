/*
 * Maps framework and memory-kind codes to names; the tables are static constants, so the returned
 * references stay valid for the whole run.
 */
#include "gpu/backends/devices/device_texts.h"

namespace me {

const CodeTextTable& deviceFrameworkTexts() {
    static constexpr CodeTextRow kRows[] = {{1, "OpenCL"}, {2, "CUDA"}};
    static constexpr CodeTextTable kTable{kRows};
    return kTable;
}

const CodeTextTable& memoryKindTexts() {
    static constexpr CodeTextRow kRows[] = {
        {0, "host memory"}, {1, "host memory the device reaches"}, {2, "device memory"}};
    static constexpr CodeTextTable kTable{kRows};
    return kTable;
}

} // namespace me
