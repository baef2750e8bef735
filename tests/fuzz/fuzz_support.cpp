/*
 * Gives fuzz targets their file handling: a private set of folders, a split of the input into file
 * name and content, and ways to fill and empty a folder. useTemporaryFolders has to run first, as
 * it redirects the folders through environment variables.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <fstream>

namespace me::fuzz {

std::filesystem::path useTemporaryFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "me-fuzz-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so pattern holds the real path
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path root = pattern;
    for (const char* variable : {"XDG_DATA_HOME", "ME_COMMON_DIR", "ME_OBJECT_DIR"}) {
        const std::filesystem::path folder = root / variable;
        std::filesystem::create_directories(folder);
        ::setenv(variable, folder.c_str(), 1);
    }
    std::filesystem::permissions(root / "ME_OBJECT_DIR", std::filesystem::perms::owner_all);
    return root;
}

std::pair<std::string, std::string_view> nameAndContent(const std::uint8_t* data,
                                                        std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos)
        return {std::string(), input};
    std::string name(input.substr(0, newline));
    // The explicit length 2 keeps the zero byte in the search set; a plain literal would end
    // before it.
    if (name == "." || name == ".." || name.size() > 200 ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        name.clear();
    return {name, input.substr(newline + 1)};
}

void writeFile(const std::filesystem::path& folder, const std::string& name,
               std::string_view bytes) {
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void emptyFolder(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
}

} // namespace me::fuzz
