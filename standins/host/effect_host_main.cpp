// effect-host: loads the plug-in library and plays the host. It runs the steps given on the
// command line (or a default sequence) and prints each result code and what the plug-in wrote.

#include "host_standin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace me;
using namespace me::standin;

constexpr const char* kDefaultSteps[] = {"table",       "setup",     "params",     "change:1",
                                         "ui",          "gpu-setup", "next-input", "gpu-render",
                                         "gpu-dispose", "teardown"};

void usage() {
    std::printf(
        "usage: effect-host [options] [step ...]\n"
        "options:\n"
        "  --library PATH       plug-in library (default: the one built beside this program)\n"
        "  --app CODE           host application code, four characters (default PPro)\n"
        "  --app-version X.Y.Z  host application version (default 24.0.0)\n"
        "  --language CODE      host language (default en_US)\n"
        "  --refuse ID          refuse the service with this id (repeatable)\n"
        "  --no-basic-table     hand the plug-in no service table at all\n"
        "steps (default: table setup params change:1 ui gpu-setup next-input gpu-render\n"
        "       gpu-dispose teardown):\n"
        "  table  setup  teardown  params  change:INDEX  ui  event:CODE[:INDEX]  render\n"
        "  gpu-setup  next-input[:INDEX]  gpu-render  gpu-dispose  noop  command:N\n"
        "  gpu-device[:INDEX]  the GPU device record the host hands over\n");
}

const char* commandName(std::uint32_t command) {
    switch (command) {
    case abi::command::kGlobalSetup:
        return "global set-up";
    case abi::command::kGlobalTeardown:
        return "global teardown";
    case abi::command::kParamSetup:
        return "parameter set-up";
    case abi::command::kRender:
        return "render";
    case abi::command::kParamChanged:
        return "parameter changed";
    case abi::command::kUpdateParamUi:
        return "update parameter UI";
    case abi::command::kCustomUiEvent:
        return "custom UI event";
    default:
        return "command";
    }
}

std::string idList(const std::vector<std::uint32_t>& ids) {
    std::string text;
    for (std::uint32_t id : ids)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return text.empty() ? "none" : text;
}

class Runner {
public:
    explicit Runner(Host& host) : host_(host) {}

    void printCall() {
        const CallRecord& call = host_.lastCall();
        std::printf("  services acquired: %s; released: %s", idList(call.acquiredIds()).c_str(),
                    idList(call.releasedIds()).c_str());
        if (!call.refusedIds().empty())
            std::printf("; refused: %s", idList(call.refusedIds()).c_str());
        std::printf("%s\n", call.balanced() ? "" : "  (NOT BALANCED)");
        printNotices();
    }

    void printNotices() {
        const auto& notices = host_.notices();
        for (; noticesShown_ < notices.size(); ++noticesShown_) {
            const Notice& n = notices[noticesShown_];
            std::printf("  notice (kind %d): %s\n    %s\n", n.kind, n.title.c_str(),
                        n.message.c_str());
        }
    }

    void printOutput() {
        const ByteRecord& out = host_.outputRecord();
        std::printf("  output: version 0x%08x  params %u  flags 0x%08x  flags2 0x%08x\n",
                    out.get<std::uint32_t>(abi::output::kPackedVersion),
                    out.get<std::uint32_t>(abi::output::kParamCount),
                    out.get<std::uint32_t>(abi::output::kFlags),
                    out.get<std::uint32_t>(abi::output::kFlags2));
        const std::string message = host_.returnMessage();
        if (!message.empty())
            std::printf("  return message: %s\n", message.c_str());
    }

    void command(std::uint32_t number, void* extra = nullptr, void* outputBuffer = nullptr) {
        const std::int32_t result = host_.command(number, extra, outputBuffer);
        std::printf("command %u (%s) -> %d\n", number, commandName(number), result);
        printOutput();
        printCall();
    }

    void callback(const char* name, std::uint32_t result) {
        std::printf("%s -> 0x%08x\n", name, result);
        printCall();
    }

    bool run(const std::string& step) {
        const std::string verb = step.substr(0, step.find(':'));
        const std::string arg =
            step.find(':') == std::string::npos ? std::string() : step.substr(step.find(':') + 1);
        const long number = arg.empty() ? 0 : std::strtol(arg.c_str(), nullptr, 10);
        if (verb == "table") {
            abi::HostFn table[abi::callback_info::kCallbacks] = {};
            ByteRecord info(abi::callback_info::kSize);
            const std::int32_t result = host_.getCallbackTable(1, table, info.data());
            int filled = 0;
            for (abi::HostFn fn : table)
                filled += fn != nullptr;
            std::printf("getCallbackTable -> %d  callbacks %d  info version %u\n", result, filled,
                        info.get<std::uint32_t>(0));
        } else if (verb == "setup") {
            command(abi::command::kGlobalSetup);
            const auto formats = host_.pixelFormats();
            for (std::uint32_t code : formats)
                std::printf("  pixel format announced: %s\n", fourCharText(code, false).c_str());
        } else if (verb == "teardown") {
            command(abi::command::kGlobalTeardown);
        } else if (verb == "params") {
            const std::size_t before = host_.addedRecords().size();
            command(abi::command::kParamSetup);
            const auto& added = host_.addedRecords();
            for (std::size_t i = before; i < added.size(); ++i)
                std::printf("  %s\n", describeParam(i - before + 1, added[i]).c_str());
        } else if (verb == "change") {
            std::int32_t index = std::int32_t(number);
            command(abi::command::kParamChanged, &index);
        } else if (verb == "ui") {
            command(abi::command::kUpdateParamUi);
        } else if (verb == "event") {
            const std::size_t second = arg.find(':');
            const long index = second == std::string::npos
                                   ? 0
                                   : std::strtol(arg.c_str() + second + 1, nullptr, 10);
            const std::int64_t handled =
                host_.customUiEvent(2, std::uint32_t(number), std::uint32_t(index));
            std::printf("custom UI event %ld -> handled %lld\n", number, (long long)handled);
            printCall();
        } else if (verb == "draw") {
            // draw:WIDTHxHEIGHT, default 267x150
            long height = 150;
            if (const std::size_t x = arg.find('x'); x != std::string::npos)
                height = std::strtol(arg.c_str() + x + 1, nullptr, 10);
            const std::size_t before = host_.drawing().ops.size();
            const std::int32_t result =
                host_.drawEvent(std::int32_t(number ? number : 267), std::int32_t(height));
            std::printf("draw event %ldx%ld -> %d, %zu drawing calls\n", number ? number : 267,
                        height, result, host_.drawing().ops.size() - before);
            std::fputs(describeDrawing(host_.drawing()).c_str(), stdout);
            printCall();
        } else if (verb == "render") {
            HostImage input(64, 36, abi::pixel::kBgra);
            HostImage output(64, 36, abi::pixel::kBgra);
            host_.registerImage(&input);
            host_.registerImage(&output);
            host_.setParamInput(&input);
            command(abi::command::kRender, nullptr, output.record().data());
            host_.setParamInput(nullptr);
        } else if (verb == "command") {
            command(std::uint32_t(number));
        } else if (verb == "gpu-setup") {
            callback("gpu set-up", host_.gpuSetup());
        } else if (verb == "gpu-dispose") {
            callback("gpu dispose", host_.gpuDispose());
        } else if (verb == "next-input") {
            std::int32_t index = std::int32_t(number);
            ByteRecord out(abi::next_input::kOutSize);
            const std::uint32_t result = host_.nextInput(&index, &out);
            std::printf("next input -> 0x%08x  index %d  kind %u  value %d\n", result, index,
                        out.get<std::uint32_t>(abi::next_input::kOutKind),
                        out.get<std::int32_t>(abi::next_input::kOutValue));
            std::printf("  node ids handed out %zu, still held %zu; texts still held %zu\n",
                        host_.graph.idsHandedOut(), host_.graph.outstandingIds(),
                        host_.graph.outstandingTexts());
            printCall();
        } else if (verb == "gpu-render") {
            callback("gpu render", host_.render());
        } else if (verb == "gpu-device") {
            const ByteRecord record = host_.gpuDeviceRecord(std::int32_t(number));
            std::printf("gpu device %ld: framework %d  active %d  device %p  queue %p  context %p",
                        number, record.get<std::int32_t>(abi::gpu_device::kFramework),
                        record.get<std::int32_t>(abi::gpu_device::kActive),
                        record.get<void*>(abi::gpu_device::kOpenClDevice),
                        record.get<void*>(abi::gpu_device::kOpenClQueue),
                        record.get<void*>(abi::gpu_device::kOpenClContext));
            const HostOpenCl* cl = hostOpenCl();
            std::printf("  %s\n", cl ? cl->deviceName.c_str() : "(no OpenCL device)");
        } else if (verb == "noop") {
            std::printf("no-op -> 0x%08x\n", host_.noop());
        } else {
            std::fprintf(stderr, "effect-host: unknown step \"%s\"\n", step.c_str());
            return false;
        }
        return true;
    }

private:
    Host& host_;
    std::size_t noticesShown_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::string library = ME_DEFAULT_PLUGIN;
    std::vector<std::string> steps;
    std::vector<std::uint32_t> refused;
    std::string app = "PPro";
    unsigned version[3] = {24, 0, 0};
    std::string language = "en_US";
    bool basicTable = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "effect-host: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--library") {
            library = value();
        } else if (arg == "--app") {
            app = value();
            app.resize(4, ' ');
        } else if (arg == "--app-version") {
            const std::string v = value();
            version[0] = version[1] = version[2] = 0;
            std::sscanf(v.c_str(), "%u.%u.%u", &version[0], &version[1], &version[2]);
        } else if (arg == "--language") {
            language = value();
        } else if (arg == "--refuse") {
            refused.push_back(std::uint32_t(std::strtoul(value().c_str(), nullptr, 10)));
        } else if (arg == "--no-basic-table") {
            basicTable = false;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "effect-host: unknown option %s\n", arg.c_str());
            usage();
            return 2;
        } else {
            steps.push_back(arg);
        }
    }
    if (steps.empty())
        steps.assign(std::begin(kDefaultSteps), std::end(kDefaultSteps));

    LoadedPlugin plugin = loadPlugin(library);
    if (!plugin.error.empty()) {
        std::fprintf(stderr, "effect-host: cannot load %s: %s\n", library.c_str(),
                     plugin.error.c_str());
        return 1;
    }
    std::printf("loaded %s\n", library.c_str());

    Host host(plugin.entries);
    host.application.code = abi::bigEndianCode({app[0], app[1], app[2], app[3], '\0'});
    host.application.major = version[0];
    host.application.minor = version[1];
    host.application.patch = version[2];
    host.application.language = language;
    host.setBasicTablePresent(basicTable);
    for (std::uint32_t id : refused)
        host.refuse(id);

    Runner runner(host);
    for (const std::string& step : steps)
        if (!runner.run(step))
            return 2;
    return 0;
}
