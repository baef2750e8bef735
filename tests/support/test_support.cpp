/*
 * Gives tests a temporary folder tied to an object's lifetime and a reader for the dynamic symbols
 * of a 64-bit ELF library. The reader loads the whole file into memory and takes each structure
 * from it through readAt, which throws when the file is too short.
 */
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace me::test {

std::filesystem::path pluginLibraryPath() {
    return ME_PLUGIN_LIBRARY;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "me-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path is taken from pattern only
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

template <typename T>
T readAt(const std::vector<char>& image, std::size_t offset) {
    // Subtracting avoids the overflow that offset + sizeof(T) could have: 4 bytes at offset 98 of
    // 100 leave 2, so it throws.
    if (offset > image.size() || image.size() - offset < sizeof(T))
        throw std::runtime_error("truncated ELF image");
    T value;
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

} // namespace

std::vector<std::string> exportedSymbols(const std::filesystem::path& library) {
    std::ifstream in(library, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(in), {}};
    const auto header = readAt<Elf64_Ehdr>(image, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("not a 64-bit ELF file");

    std::vector<std::string> names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section = readAt<Elf64_Shdr>(image, header.e_shoff + i * header.e_shentsize);
        if (section.sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table, sh_link is the section index of its string table.
        const auto strings =
            readAt<Elf64_Shdr>(image, header.e_shoff + section.sh_link * header.e_shentsize);
        for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= section.sh_size;
             off += sizeof(Elf64_Sym)) {
            const auto sym = readAt<Elf64_Sym>(image, section.sh_offset + off);
            const int binding = ELF64_ST_BIND(sym.st_info);
            // Undefined symbols are imports, and local ones are not visible outside.
            if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            const std::size_t name = strings.sh_offset + sym.st_name;
            if (name >= image.size())
                throw std::runtime_error("bad symbol name offset");
            // The length is bounded in case the name has no terminator before the file ends.
            names.emplace_back(image.data() + name,
                               strnlen(image.data() + name, image.size() - name));
        }
    }
    return names;
}

} // namespace me::test
