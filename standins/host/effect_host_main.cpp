// effect-host: loads the plug-in library and plays the host. It runs the steps given on the
// command line (or a default sequence) and prints each result code and what the plug-in wrote.

#include "host_standin.h"
#include "render_job.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace me;
using namespace me::standin;

// The largest side of a layer that --size takes.
constexpr std::int32_t kLargestSide = 16384;

// Used when the command line names no step. The order matters: the set-up and the parameters come
// before "change:1", and the GPU render sits between its set-up and its dispose.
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
        "render options (for render:N):\n"
        "  --input FILE         a PNG or JPEG picture (default: a generated test pattern)\n"
        "  --size WxH           the layer's size (default: the picture's, the pattern 1920x1080)\n"
        "  --fps RATE           frames a second (default 25)\n"
        "  --format F           bgra, float or half (half: callbacks only; default bgra)\n"
        "  --entry E            callback (GPU frames, default) or command (command 11, CPU "
        "images)\n"
        "  --output DIR         where frame-NNNN.png go (default: the current folder)\n"
        "  --timing             the time of each render call, and first against the rest\n"
        "  --fail-frame K       frame K (numbered as its file) in a format its road refuses\n"
        "  --set INDEX=VALUE    sets parameter INDEX (as 'params' numbers them) for the steps\n"
        "                       after it: a number, 0/1 for a checkbox, the item from 1 for a\n"
        "                       choice, X,Y (fractions of the layer) for a point\n"
        "steps (default: table setup params change:1 ui gpu-setup next-input gpu-render\n"
        "       gpu-dispose teardown):\n"
        "  table  setup  teardown  params  change:INDEX  ui  event:CODE[:INDEX]\n"
        "  gpu-setup  next-input[:INDEX]  gpu-render  gpu-dispose  noop  command:N\n"
        "  gpu-device[:INDEX]  the GPU device record the host hands over\n"
        "  render[:N]           commands 1 and 4 and GPU set-up unless run before, N frames\n"
        "                       (default 1) from time 0 written as PNG files, then GPU dispose\n");
}

// Serves the printed line alone: a number outside the list is still sent to the plug-in and shows
// as plain "command".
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

// Joins the ids with single spaces, so 13 and 14 give "13 14"; an empty list gives "none", which
// keeps the printed line readable.
std::string idList(const std::vector<std::uint32_t>& ids) {
    std::string text;
    for (std::uint32_t id : ids)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return text.empty() ? "none" : text;
}

// Writes a --set value into a parameter record as the host keeps it; false with a reason.
bool setParamValue(Host& host, long index, const std::string& value, std::string& error) {
    // Record 0 cannot be set from here. With four records in the list, indexes 1 to 3 pass and 4
    // is refused.
    if (index < 1 || std::size_t(index) >= host.params().size()) {
        error = "no parameter " + std::to_string(index);
        return false;
    }
    unsigned char* record = host.params()[std::size_t(index)].data();
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // The whole text has to be one finite number: "1.5x" stops at the x, an empty text leaves end
    // at the start, and "inf" fails the last test.
    const bool isNumber = end != value.c_str() && *end == '\0' && std::isfinite(number);
    // The type stored in the record decides how the text is read. A break in a case means the
    // value does not fit and leads to the message after the switch; a stored value returns true at
    // once.
    switch (abi::load<std::int32_t>(record, abi::param::kType)) {
    case abi::param::kTypeFloat:
        if (!isNumber)
            break;
        abi::store<double>(record, abi::param::kValue, number);
        return true;
    case abi::param::kTypeCheckbox:
    case abi::param::kTypeChoice:
    case abi::param::kTypeInteger:
        // Whole numbers only, so "2.5" is refused rather than rounded. The bound is tested while
        // the value is still a double, because converting one outside the 32-bit range is
        // undefined.
        if (!isNumber || number != std::trunc(number) || std::fabs(number) > 2147483647.0)
            break;
        abi::store<std::int32_t>(record, abi::param::kValue, std::int32_t(number));
        return true;
    case abi::param::kTypePoint: {
        double x = 0.0, y = 0.0;
        char extra = 0;
        // The trailing %c catches leftovers: "0.5,0.5" fills two items and passes, "0.5,0.5x"
        // fills three and is refused.
        if (std::sscanf(value.c_str(), "%lf,%lf%c", &x, &y, &extra) != 2 || !std::isfinite(x) ||
            !std::isfinite(y) || std::fabs(x) > 100.0 || std::fabs(y) > 100.0)
            break;
        // 16.16 positions on the layer.
        const ByteRecord& in = host.inputRecord();
        // Fraction times side gives pixels, and 65536 moves them to 16.16. For 0.5 on a side of
        // 1920 that is 960 pixels, stored as 62914560.
        const auto fixed = [](double fraction, std::int32_t size) {
            return std::int32_t(std::llround(fraction * size * 65536.0));
        };
        // The sides are read from the input record at this moment, so a point set earlier does not
        // follow a later change of the layer size.
        abi::store<std::int32_t>(record, abi::param::kValue,
                                 fixed(x, in.get<std::int32_t>(abi::input::kLayerWidth)));
        abi::store<std::int32_t>(record, abi::param::kPointY,
                                 fixed(y, in.get<std::int32_t>(abi::input::kLayerHeight)));
        return true;
    }
    default:
        error = "parameter " + std::to_string(index) + " takes no value";
        return false;
    }
    // Reached by the breaks above, with the record left unchanged.
    error = "\"" + value + "\" does not fit parameter " + std::to_string(index);
    return false;
}

// Runs steps one at a time against one host and remembers between them which verbs have run, which
// notices were printed and which --set values still wait. It holds references, so the host and the
// render options must outlive it.
class Runner {
public:
    Runner(Host& host, RenderOptions& render) : host_(host), render_(render) {}

    // Reports on the host's last call, so it has to run before another call into the plug-in
    // replaces that record.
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
        // The position is kept between calls, so a notice is printed once, after the call that
        // raised it. This relies on the host's list growing without being cleared.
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

    // The extra pointer goes to the plug-in for the length of the call, which is why callers can
    // pass the address of a local. The result is printed but not returned: an error code from the
    // plug-in does not stop the steps.
    void command(std::uint32_t number, void* extra = nullptr, void* outputBuffer = nullptr) {
        const std::int32_t result = host_.command(number, extra, outputBuffer);
        std::printf("command %u (%s) -> %d\n", number, commandName(number), result);
        printOutput();
        printCall();
    }

    // For entries that are not numbered commands: the result is shown in hexadecimal and the
    // output record is left out.
    void callback(const char* name, std::uint32_t result) {
        std::printf("%s -> 0x%08x\n", name, result);
        printCall();
    }

    // A step that render needs, unless an earlier step ran it.
    void ensure(const std::string& step) {
        // GPU dispose runs on every request, even when it ran before. Other steps are looked up by
        // verb, so callers pass names without an argument. The result of run is dropped here; a
        // caller that cares must check for itself.
        if (step == "gpu-dispose" || !done_.count(step))
            run(step);
    }

    bool run(const std::string& step) {
        // The split is at the first colon, so "event:5:2" gives the verb "event" and the argument
        // "5:2". strtol then stops at the second colon and yields 5.
        const std::string verb = step.substr(0, step.find(':'));
        const std::string arg =
            step.find(':') == std::string::npos ? std::string() : step.substr(step.find(':') + 1);
        const long number = arg.empty() ? 0 : std::strtol(arg.c_str(), nullptr, 10);
        // Marked before the step runs: the "params" branch calls applySets, which looks for this
        // mark. A step that fails therefore counts as run too.
        done_.insert(verb);
        // Forgetting the set-up makes a later render set the GPU up again instead of using what
        // was disposed.
        if (verb == "gpu-dispose")
            done_.erase("gpu-setup");
        // Queued first and applied second, so a value given before the parameters exist waits for
        // them, while one given later takes effect now.
        if (verb == "--set") {
            pendingSets_.push_back(arg);
            return applySets();
        }
        if (verb == "render") {
            // "render:0" and "render:abc" both parse to 0 and are refused; plain "render" has no
            // argument and means one frame.
            if (!arg.empty() && number < 1) {
                std::fprintf(stderr, "effect-host: render needs a frame count of at least 1\n");
                return false;
            }
            // The job asks for further steps by name through this function, so they are printed
            // and remembered like steps from the command line.
            RenderJob job(host_, render_, [this](const std::string& needed) { ensure(needed); });
            if (!job.prepare())
                return false;
            ensure("setup");
            ensure("params");
            // ensure("params") hides a failed --set, but a failed value stays queued, so this call
            // meets it again and stops the render before any frame.
            if (!applySets())
                return false;
            const bool ok = job.run(arg.empty() ? 1 : std::int32_t(number), frameNumber_);
            // Shows notices that no printed call has shown yet, and does so before returning even
            // when the job failed.
            printNotices();
            return ok;
        }
        if (verb == "table") {
            // The table starts out all null, so the non-null entries counted below are the ones
            // the host filled in.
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
            // Read after the command, since the plug-in announces its formats during set-up.
            const auto formats = host_.pixelFormats();
            for (std::uint32_t code : formats)
                std::printf("  pixel format announced: %s\n", fourCharText(code, false).c_str());
        } else if (verb == "teardown") {
            command(abi::command::kGlobalTeardown);
        } else if (verb == "params") {
            // Remembering the old length limits the listing to records added by this command,
            // numbered from 1. If three were there before, the record at position 3 prints as
            // parameter 1.
            const std::size_t before = host_.addedRecords().size();
            command(abi::command::kParamSetup);
            const auto& added = host_.addedRecords();
            for (std::size_t i = before; i < added.size(); ++i)
                std::printf("  %s\n", describeParam(i - before + 1, added[i]).c_str());
            // Values given by --set ahead of this step can be written now that the records exist;
            // one that does not fit ends the run.
            return applySets();
        } else if (verb == "change") {
            // The plug-in gets the address of this local, which lives until the command returns. A
            // plain "change" sends index 0.
            std::int32_t index = std::int32_t(number);
            command(abi::command::kParamChanged, &index);
        } else if (verb == "ui") {
            command(abi::command::kUpdateParamUi);
        } else if (verb == "event") {
            // The part after the second colon is the index: "event:5:2" sends code 5 with index 2,
            // and "event:5" sends index 0.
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
            // "300x200" gives 300 by 200 because strtol stops the width at the x. "300" keeps the
            // height of 150, and a missing or zero width becomes 267 below.
            if (const std::size_t x = arg.find('x'); x != std::string::npos)
                height = std::strtol(arg.c_str() + x + 1, nullptr, 10);
            // The difference of the two lengths counts this event's drawing calls, whereas the
            // description printed after it covers the recorder's whole log.
            const std::size_t before = host_.drawing().ops.size();
            const std::int32_t result =
                host_.drawEvent(std::int32_t(number ? number : 267), std::int32_t(height));
            std::printf("draw event %ldx%ld -> %d, %zu drawing calls\n", number ? number : 267,
                        height, result, host_.drawing().ops.size() - before);
            std::fputs(describeDrawing(host_.drawing()).c_str(), stdout);
            printCall();
        } else if (verb == "command") {
            // Remembered as "command" whatever the number, so a later render does not take it for
            // "setup" or "params" and runs those itself.
            command(std::uint32_t(number));
        } else if (verb == "gpu-setup") {
            callback("gpu set-up", host_.gpuSetup());
        } else if (verb == "gpu-dispose") {
            callback("gpu dispose", host_.gpuDispose());
        } else if (verb == "next-input") {
            // Passed by address and printed after the call, so the output shows the index as the
            // call left it.
            std::int32_t index = std::int32_t(number);
            ByteRecord out(abi::next_input::kOutSize);
            const std::uint32_t result = host_.nextInput(&index, &out);
            std::printf("next input -> 0x%08x  index %d  kind %u  value %d\n", result, index,
                        out.get<std::uint32_t>(abi::next_input::kOutKind),
                        out.get<std::int32_t>(abi::next_input::kOutValue));
            // Read after the call, so ids or texts the plug-in has not given back show up as still
            // held.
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
            // The null test covers a machine without an OpenCL device; the record above is printed
            // either way.
            const HostOpenCl* cl = hostOpenCl();
            std::printf("  %s\n", cl ? cl->deviceName.c_str() : "(no OpenCL device)");
        } else if (verb == "noop") {
            std::printf("no-op -> 0x%08x\n", host_.noop());
        } else {
            // Returning false makes main stop, so the steps after a misspelt one are not run.
            std::fprintf(stderr, "effect-host: unknown step \"%s\"\n", step.c_str());
            return false;
        }
        return true;
    }

private:
    // Applies the --set values given so far once the parameters exist.
    bool applySets() {
        // Success, not failure: the values stay queued until "params" has run.
        if (!done_.count("params"))
            return true;
        for (const std::string& set : pendingSets_) {
            const std::size_t equals = set.find('=');
            // strtol stops at the equals sign, so "3=0.5,0.5" gives index 3 and leaves "0.5,0.5"
            // as the value.
            std::int32_t index = std::int32_t(std::strtol(set.c_str(), nullptr, 10));
            std::string error = "--set needs INDEX=VALUE";
            // Without an equals sign setParamValue is not called and the message set above stands;
            // otherwise it replaces the message with its own reason.
            if (equals == std::string::npos ||
                !setParamValue(host_, index, set.substr(equals + 1), error)) {
                std::fprintf(stderr, "effect-host: %s\n", error.c_str());
                return false;
            }
            // As a host tells the effect of a value the user changed.
            std::printf("set %s\n", set.c_str());
            // Sent after the record is written, so the plug-in finds the new value when it handles
            // the change.
            command(abi::command::kParamChanged, &index);
        }
        // Reached when the whole queue went through. After a failure the queue is kept, including
        // values already applied.
        pendingSets_.clear();
        return true;
    }

    Host& host_;
    RenderOptions& render_;
    // Number of host notices already printed; the next one to print has this index.
    std::size_t noticesShown_ = 0;
    // Verbs without their arguments, as ensure and applySets look them up.
    std::set<std::string> done_;
    // INDEX=VALUE texts in command-line order, so a later value for the same parameter wins.
    std::vector<std::string> pendingSets_;
    std::int32_t frameNumber_ = 0;
};

} // namespace

// Reads the whole command line before loading the plug-in, so options other than --set hold for
// all steps wherever they stand. Returns 1 when the library does not load, 2 for a bad option or a
// failed step, and 0 otherwise, even if the plug-in returned error codes.
int main(int argc, char** argv) {
    std::string library = ME_DEFAULT_PLUGIN;
    std::vector<std::string> steps;
    std::vector<std::uint32_t> refused;
    std::string app = "PPro";
    unsigned version[3] = {24, 0, 0};
    std::string language = "en_US";
    bool basicTable = true;
    RenderOptions render;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as a
        // step. The text is taken as it is, even with a leading dash.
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
            // Exactly four characters are read when the code is built below: "AB" is padded with
            // two spaces and a longer text is cut.
            app.resize(4, ' ');
        } else if (arg == "--app-version") {
            const std::string v = value();
            // Cleared first so that missing parts become 0 instead of keeping the default: "25.1"
            // gives 25.1.0.
            version[0] = version[1] = version[2] = 0;
            std::sscanf(v.c_str(), "%u.%u.%u", &version[0], &version[1], &version[2]);
        } else if (arg == "--language") {
            language = value();
        } else if (arg == "--refuse") {
            refused.push_back(std::uint32_t(std::strtoul(value().c_str(), nullptr, 10)));
        } else if (arg == "--no-basic-table") {
            basicTable = false;
        } else if (arg == "--input") {
            render.input = value();
        } else if (arg == "--size") {
            const std::string size = value();
            char extra = 0;
            // The %c makes "1920x1080p" count three items and fail. Both sides must lie between 1
            // and kLargestSide.
            if (std::sscanf(size.c_str(), "%dx%d%c", &render.width, &render.height, &extra) != 2 ||
                render.width < 1 || render.height < 1 || render.width > kLargestSide ||
                render.height > kLargestSide) {
                std::fprintf(stderr, "effect-host: --size needs WxH, each 1 to %d\n", kLargestSide);
                return 2;
            }
        } else if (arg == "--fps") {
            render.fps = std::strtod(value().c_str(), nullptr);
        } else if (arg == "--format") {
            const std::string format = value();
            if (format == "bgra")
                render.layout = PixelLayout::kByte;
            else if (format == "float")
                render.layout = PixelLayout::kFloat;
            else if (format == "half")
                render.layout = PixelLayout::kHalf;
            else {
                std::fprintf(stderr, "effect-host: --format is bgra, float or half\n");
                return 2;
            }
        } else if (arg == "--entry") {
            const std::string entry = value();
            if (entry != "callback" && entry != "command") {
                std::fprintf(stderr, "effect-host: --entry is callback or command\n");
                return 2;
            }
            render.callbackEntry = entry == "callback";
        } else if (arg == "--output") {
            render.outputFolder = value();
        } else if (arg == "--timing") {
            render.timing = true;
        } else if (arg == "--fail-frame") {
            render.failFrame = std::int32_t(std::strtol(value().c_str(), nullptr, 10));
        } else if (arg == "--set") {
            // Kept among the steps rather than the options, so its place counts: a value between
            // two renders affects the second one alone.
            steps.push_back("--set:" + value());
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "effect-host: unknown option %s\n", arg.c_str());
            usage();
            return 2;
        } else {
            steps.push_back(arg);
        }
    }
    // A --set is a step too, so giving one without other steps also replaces the default sequence.
    if (steps.empty())
        steps.assign(std::begin(kDefaultSteps), std::end(kDefaultSteps));

    LoadedPlugin plugin = loadPlugin(library);
    if (!plugin.error.empty()) {
        std::fprintf(stderr, "effect-host: cannot load %s: %s\n", library.c_str(),
                     plugin.error.c_str());
        return 1;
    }
    std::printf("loaded %s\n", library.c_str());

    // Declared after the plug-in and before the runner: locals are destroyed in reverse, so the
    // runner goes first and the host goes before the plug-in whose entries it uses.
    Host host(plugin.entries);
    // The closing null gives the five characters of a four-letter string literal.
    host.application.code = abi::bigEndianCode({app[0], app[1], app[2], app[3], '\0'});
    host.application.major = version[0];
    host.application.minor = version[1];
    host.application.patch = version[2];
    host.application.language = language;
    // This and the refusals are set before the first step, so they already hold for the first call
    // into the plug-in.
    host.setBasicTablePresent(basicTable);
    for (std::uint32_t id : refused)
        host.refuse(id);

    Runner runner(host, render);
    for (const std::string& step : steps)
        if (!runner.run(step))
            return 2;
    return 0;
}
