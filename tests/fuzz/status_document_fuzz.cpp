// Status documents: a planted file of any name and content among this process's documents is
// collected (as a document or an invalid one), and the clean-up leaves no name that is not text.
#include "files/status_files.h"
#include "fuzz_support.h"
#include "platform/folder_listing.h"
#include "platform/process_info.h"
#include "reports/report_status_file.h"
#include "reports/usage_record.h"
#include "runtime/text/string_helpers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

std::filesystem::path folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    me::fuzz::useTemporaryFolders();
    folder = me::defaultStatusFolder().getFullPathName().toStdString();
    std::filesystem::create_directories(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [name, content] = me::fuzz::nameAndContent(data, size);
    const std::uint32_t effect = me::makeTag("FuZz");
    const juce::String own = me::statusFileName(effect, me::ProcessInfo::instance().startMs());
    me::fuzz::writeFile(folder, own.toStdString(), content);
    if (!name.empty())
        me::fuzz::writeFile(folder, name, content);
    for (const me::KeyValueDocument& document : me::collectStatusDocuments())
        static_cast<void>(me::usageRecordText(document));

    const me::StatusFilePaths paths(effect, juce::File(folder.c_str()));
    const std::atomic<bool> stop{false};
    me::cleanStaleStatusFiles(paths, stop);
    if (!me::listFolderFiles(paths.statusFolder, "*").unreadableNames.empty())
        __builtin_trap();
    me::fuzz::emptyFolder(folder);
    return 0;
}
