#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace me::fuzz {

// Points the per-user, common and object folders at a fresh temporary folder; call it before
// anything asks for a folder (each is computed once).
std::filesystem::path useTemporaryFolders();

// An input read as a file name (up to the first newline) and the file's content (the rest).
// A name that the folder could not hold ('/', ".", "..", empty or too long) is given as empty.
std::pair<std::string, std::string_view> nameAndContent(const std::uint8_t* data, std::size_t size);

// Writes the bytes to folder/name, the name taken as it is.
void writeFile(const std::filesystem::path& folder, const std::string& name,
               std::string_view bytes);

// Removes everything the folder holds, whatever the names.
void emptyFolder(const std::filesystem::path& folder);

} // namespace me::fuzz
