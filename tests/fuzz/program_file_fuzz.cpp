// Compiled-program cache files: a planted file of any content is a miss, or a binary whose
// size, key, version and checksum agree; the next store replaces it.
#include "fuzz_support.h"
#include "gpu/backends/cache/program_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

std::filesystem::path root;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = me::fuzz::useTemporaryFolders() / "cache";
    std::filesystem::create_directories(root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const me::ProgramCache cache = me::ProgramCache::forOpenCl().setRoot(juce::File(root.c_str()));
    juce::File folder;
    if (!cache.folder(true, folder))
        __builtin_trap();
    // The file's own key field names it, so that the fuzzer reaches the checks after the key.
    std::uint64_t key = 0;
    std::memcpy(&key, data, size < 8 ? size : 8);
    const juce::File file = cache.filePath(key);
    me::fuzz::writeFile(folder.getFullPathName().toStdString(), file.getFileName().toStdString(),
                        std::string_view(reinterpret_cast<const char*>(data), size));
    me::ProgramBlob blob;
    if (cache.load(key, blob) &&
        (blob.data.size() != blob.storedSize || blob.freshChecksum() != blob.checksum))
        __builtin_trap();
    const std::uint8_t binary[] = {1, 2, 3};
    if (!cache.storeBinary(key, binary) || !cache.load(key, blob) || blob.data.size() != 3)
        __builtin_trap();
    me::fuzz::emptyFolder(folder.getFullPathName().toStdString());
    return 0;
}
