// me_textgen: turns text sources into C++ headers of stored messages.
//
//   me_textgen messages --namespace NS --out-dir DIR FILE.msg...
//       one header DIR/<file stem>.h per catalogue file (format: src/messages/README.md)
//   me_textgen raw --namespace NS --out FILE.h [--prelude PRELUDE] [--empty-is-absent] FILE...
//       one header holding every FILE whole as a language-0 stored text (kernel sources),
//       each preceded by the PRELUDE file's text; with --empty-is-absent an empty FILE is an
//       absent text
//
// A header is rewritten only when its text changes, so an edit to one catalogue recompiles
// only the code that includes its header.
#include "catalogue.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace me::textgen;

namespace {

struct Options {
    std::string mode;
    std::string nameSpace;
    fs::path outDir;
    fs::path out;
    fs::path prelude;
    bool emptyIsAbsent = false;
    std::vector<fs::path> inputs;
};

[[noreturn]] void usage(const std::string& problem) {
    throw std::runtime_error(
        problem +
        "\nusage: me_textgen messages --namespace NS --out-dir DIR FILE.msg...\n"
        "       me_textgen raw --namespace NS --out FILE.h [--prelude FILE] [--empty-is-absent] "
        "FILE...");
}

Options parseOptions(int argc, char** argv) {
    Options options;
    if (argc < 2)
        usage("no mode given");
    options.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--namespace")
            options.nameSpace = value();
        else if (arg == "--out-dir")
            options.outDir = value();
        else if (arg == "--out")
            options.out = value();
        else if (arg == "--prelude")
            options.prelude = value();
        else if (arg == "--empty-is-absent")
            options.emptyIsAbsent = true;
        else if (arg.rfind("--", 0) == 0)
            usage("unknown option " + arg);
        else
            options.inputs.emplace_back(arg);
    }
    if (options.nameSpace.empty())
        usage("--namespace is missing");
    if (options.mode == "messages" && options.outDir.empty())
        usage("--out-dir is missing");
    if (options.mode == "raw" && options.out.empty())
        usage("--out is missing");
    if (options.mode != "messages" && options.mode != "raw")
        usage("unknown mode " + options.mode);
    return options;
}

void writeIfChanged(const fs::path& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        if (in && old.str() == text)
            return;
    }
    fs::create_directories(path.parent_path());
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw std::runtime_error(temp.string() + ": error: cannot be written");
    }
    fs::rename(temp, path);
}

// Names become C++ names in one namespace, so they must be unique across every input.
void checkUniqueNames(const std::vector<std::vector<Message>>& groups) {
    std::map<std::string, const Message*> seen;
    for (const auto& group : groups)
        for (const Message& message : group) {
            auto [it, inserted] = seen.try_emplace(message.name, &message);
            if (!inserted)
                throw InputError(message.file, message.line,
                                 "'" + message.name + "' is already defined at " +
                                     it->second->file.string() + ":" +
                                     std::to_string(it->second->line));
        }
}

void run(const Options& options) {
    if (options.mode == "raw") {
        std::vector<Message> messages;
        for (const fs::path& input : options.inputs)
            messages.push_back(rawFileMessage(input, options.prelude));
        checkUniqueNames({messages});
        std::string sources;
        for (const fs::path& input : options.inputs)
            sources += (sources.empty() ? "" : ", ") + input.filename().string();
        writeIfChanged(options.out,
                       headerText(options.nameSpace, sources, messages, options.emptyIsAbsent));
        return;
    }
    // Each catalogue writes the header of its stem; a second one would overwrite the first.
    std::map<std::string, fs::path> stems;
    for (const fs::path& input : options.inputs) {
        auto [it, inserted] = stems.try_emplace(input.stem().string(), input);
        if (!inserted)
            throw InputError(input, 0,
                             "writes the same header as " + it->second.string() +
                                 " (catalogue file names must differ)");
    }
    std::vector<std::vector<Message>> groups;
    for (const fs::path& input : options.inputs)
        groups.push_back(parseCatalogue(input));
    checkUniqueNames(groups);
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        const fs::path& input = options.inputs[i];
        writeIfChanged(options.outDir / (input.stem().string() + ".h"),
                       headerText(options.nameSpace, input.filename().string(), groups[i]));
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        run(parseOptions(argc, argv));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
