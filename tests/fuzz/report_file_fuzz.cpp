// Report files: a planted file of any name and content is read or refused, and no name that is
// not text stays behind.
#include "files/report_files.h"
#include "fuzz_support.h"
#include "platform/folder_listing.h"
#include "runtime/text/string_helpers.h"

#include <cstddef>
#include <cstdint>

namespace {

std::filesystem::path folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = me::fuzz::useTemporaryFolders() / "reports";
    std::filesystem::create_directories(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [name, content] = me::fuzz::nameAndContent(data, size);
    me::fuzz::writeFile(folder, "2024-06-01T10:00:00.000_MoEf_stall.json", content);
    if (!name.empty())
        me::fuzz::writeFile(folder, name, content);
    const juce::File reports(folder.c_str());
    me::ReportRecord record;
    static_cast<void>(me::findNewestReportFile(record, reports, me::makeTag("MoEf")));
    if (!me::listFolderFiles(reports, "*").unreadableNames.empty())
        __builtin_trap();
    me::fuzz::emptyFolder(folder);
    return 0;
}
