/*
 * Renders a clip frame by frame through a host object and saves the results as numbered PNG files.
 * prepare must succeed first: it loads or generates the source picture and tells the host its
 * size. run then performs the set-up steps, sets the time, places the clip and loops, sending each
 * frame down the callback or the command path and writing what came back. Both paths read source_
 * and rely on the time already set in the host, so setTime has to come before placeClip and before
 * each render.
 */
#include "render_job.h"

#include "host_standin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace me::standin {
namespace {

using namespace me::abi;

constexpr std::int32_t kPatternWidth = 1920;
constexpr std::int32_t kPatternHeight = 1080;
// Command-entry time: whole frames at whole rates, else thousandths of a frame.
constexpr std::int32_t kFractionalStep = 1000;

std::string fileName(const std::string& folder, std::int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", number);
    return (std::filesystem::path(folder) / name).string();
}

// The callbacks' result prints as eight hex digits; the command's is shown signed, so 0xFFFFFFFF
// reads as -1.
std::string resultText(std::uint32_t result, bool callback) {
    char text[16];
    if (callback)
        std::snprintf(text, sizeof text, "0x%08x", result);
    else
        std::snprintf(text, sizeof text, "%d", std::int32_t(result));
    return text;
}

template <typename Call>
double timed(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 3, 10 give 2.5;
// no values give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

} // namespace

std::uint32_t pixelFormatOf(PixelLayout layout, bool callbackEntry) {
    switch (layout) {
    case PixelLayout::kByte:
        return pixel::kBgra;
    case PixelLayout::kFloat:
        // The command entry's float images are "BGra"; the callbacks' float frames "@CDA".
        return callbackEntry ? pixel::kCDA : pixel::kBGra;
    case PixelLayout::kHalf:
        // 0 marks the combination as impossible, and prepare refuses to go on with it.
        return callbackEntry ? pixel::kCDa : 0;
    }
    return 0;
}

// The host is kept by reference and must outlive the job; the options are copied.
RenderJob::RenderJob(Host& host, const RenderOptions& options,
                     std::function<void(const std::string&)> runStep)
    : host_(host), options_(options), runStep_(std::move(runStep)) {}

bool RenderJob::prepare() {
    if (pixelFormatOf(options_.layout, options_.callbackEntry) == 0) {
        std::fprintf(stderr, "effect-host: the command entry takes no half-float images\n");
        return false;
    }
    // Written as a negated comparison so that NaN fails too. setTime divides by the rate, so 0 and
    // infinity have to be stopped here.
    if (!(options_.fps > 0.0) || !std::isfinite(options_.fps)) {
        std::fprintf(stderr, "effect-host: --fps needs a rate above 0\n");
        return false;
    }
    if (!options_.input.empty()) {
        std::string error;
        if (!readPicture(options_.input, source_, error)) {
            std::fprintf(stderr, "effect-host: cannot read %s: %s\n", options_.input.c_str(),
                         error.c_str());
            return false;
        }
    } else {
        // Each missing side of the pattern falls back on its own: a width of 640 alone gives 640 x
        // 1080. A file with one side given keeps its own size, since the resize below needs both.
        source_ = testPattern(options_.width > 0 ? options_.width : kPatternWidth,
                              options_.height > 0 ? options_.height : kPatternHeight);
    }
    if (options_.width > 0 && options_.height > 0)
        source_ = resized(source_, options_.width, options_.height);
    if (source_.width <= 0 || source_.height <= 0) {
        std::fprintf(stderr, "effect-host: the input has no pixels\n");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(options_.outputFolder, error);
    if (error) {
        std::fprintf(stderr, "effect-host: cannot make %s: %s\n", options_.outputFolder.c_str(),
                     error.message().c_str());
        return false;
    }

    // The layer is the picture, everywhere the host tells its size.
    const std::int32_t width = source_.width, height = source_.height;
    host_.inputRecord().set<i32>(input::kLayerWidth, width);
    host_.inputRecord().set<i32>(input::kLayerHeight, height);
    host_.renderRequest.width = std::uint32_t(width);
    host_.renderRequest.height = std::uint32_t(height);
    if (host_.time.sourceRect) {
        // The origin is kept and the far edges move, so the rectangle has the picture's size
        // wherever it starts.
        host_.time.sourceRect->right = host_.time.sourceRect->left + width;
        host_.time.sourceRect->bottom = host_.time.sourceRect->top + height;
    }
    host_.deviceFrames = true;
    return true;
}

void RenderJob::placeClip(std::int32_t count) {
    // The length is in host ticks and uses the frameDuration that setTime stored, so setTime has
    // to run first.
    const std::string length = std::to_string(count * host_.renderRequest.frameDuration);
    const std::string layer = std::to_string(host_.time.layerIndex);
    const std::uint32_t sequence = host_.graph.add({node_names::kSequence,
                                                    "clip",
                                                    0,
                                                    {},
                                                    {},
                                                    {{node_names::kStart, "0"},
                                                     {node_names::kEnd, length},
                                                     {node_names::kInPoint, "0"},
                                                     {node_names::kOutPoint, length},
                                                     {node_names::kPosition, "0"}}});
    const std::uint32_t item = host_.graph.add(
        {node_names::kTrackItem, "item", 0, {}, {}, {{node_names::kTrackItemIndex, layer}}});
    const std::uint32_t media =
        host_.graph.add({node_names::kMedia,
                         options_.input.empty() ? "pattern" : options_.input,
                         0,
                         {},
                         {},
                         {{node_names::kWidth, std::to_string(source_.width)},
                          {node_names::kHeight, std::to_string(source_.height)}}});
    host_.graph.link(sequence, item);
    host_.graph.link(item, media);
    host_.graph.atAnyTime = sequence;
    // The effect's node is the track item, the middle of the chain from sequence to media.
    host_.effectReference().set<std::uint32_t>(effect_ref::kNodeId, item);
}

void RenderJob::setTime(std::int32_t index, std::int32_t count) {
    const bool whole = std::nearbyint(options_.fps) == options_.fps;
    // A whole rate counts frames: at 25 fps frame 3 is time 3 at scale 25, 0.12 s. A fractional
    // rate counts thousandths of a frame: at 29.97 fps it is 3000 at scale 29970, about 0.1001 s.
    const std::int32_t step = whole ? 1 : kFractionalStep;
    const auto scale = std::uint32_t(std::lround(options_.fps * step));
    ByteRecord& in = host_.inputRecord();
    in.set<i32>(input::kTime, index * step);
    in.set<i32>(input::kTimeStep, step);
    in.set<i32>(input::kLocalTimeStep, step);
    in.set<i32>(input::kDuration, count * step);
    in.set<std::uint32_t>(input::kTimeScale, scale);
    // Rounded to whole ticks once and then multiplied, so frame starts are exact multiples of the
    // duration and agree with the clip length in placeClip.
    const auto duration = std::int64_t(std::llround(double(host_.time.tickRate) / options_.fps));
    host_.renderRequest.frameDuration = duration;
    host_.renderRequest.start = 0;
    host_.renderRequest.time = std::int64_t(index) * duration;
}

RenderJob::FrameResult RenderJob::renderCallback(std::int32_t, bool fail) {
    FrameResult out;
    // A frame meant to fail takes the command entry's float format, which is not among the
    // callbacks' formats, and is packed as floats to match that code.
    const std::uint32_t code =
        fail ? pixel::kBGra : pixelFormatOf(options_.layout, options_.callbackEntry);
    const PixelLayout layout = fail ? PixelLayout::kFloat : options_.layout;
    HostFrame& input = host_.addDeviceFrame(source_.width, source_.height, code);
    const std::size_t rowBytes = std::size_t(input.rowBytes);
    // GPU frames run bottom-up in memory.
    for (std::int32_t y = 0; y < source_.height; ++y)
        packRow(source_.row(source_.height - 1 - y), source_.width, layout,
                input.pixels.data() + std::size_t(y) * rowBytes);
    // A host asks which further layers the frame needs before it renders it.
    std::int32_t query = 0;
    ByteRecord needed(next_input::kOutSize);
    host_.nextInput(&query, &needed, host_.renderRequest.time);
    void* frames[] = {&input};
    void* output = nullptr;
    // A failed upload is reported but does not stop the render, so the frame still gets a result
    // and a time.
    if (!input.data || !host_.writeFrame(input))
        std::fprintf(stderr, "effect-host: the host has no OpenCL device for its frames\n");
    // Packing, upload and readback stay outside the timed call.
    out.milliseconds = timed([&] { out.result = host_.render(frames, 1, &output); });

    auto* frame = static_cast<HostFrame*>(output);
    // Without an output frame, or when reading it back fails, the picture stays empty and run
    // writes a blank one.
    if (frame && frame->data && host_.readFrame(*frame)) {
        // The output's own format decides how it is unpacked; the requested layout serves for
        // codes not listed here.
        PixelLayout outLayout = options_.layout;
        if (frame->pixelFormat == pixel::kBgra)
            outLayout = PixelLayout::kByte;
        else if (frame->pixelFormat == pixel::kCDa)
            outLayout = PixelLayout::kHalf;
        else if (frame->pixelFormat == pixel::kCDA)
            outLayout = PixelLayout::kFloat;
        const std::int32_t width = frame->right - frame->left;
        const std::int32_t height = frame->bottom - frame->top;
        out.picture = Picture(width, height);
        // Flips the rows back, so memory row 0 becomes the picture's last row.
        for (std::int32_t y = 0; y < height; ++y)
            unpackRow(frame->pixels.data() + std::size_t(y) * std::size_t(frame->rowBytes), width,
                      outLayout, out.picture.row(height - 1 - y));
    }
    // Done last, because the frames are read up to here; out.picture holds its own pixels by now.
    host_.clearFrames();
    return out;
}

RenderJob::FrameResult RenderJob::renderCommand(std::int32_t, bool fail) {
    FrameResult out;
    // The command entry's refused format is one of the callbacks' own.
    const std::uint32_t code =
        fail ? pixel::kCDA : pixelFormatOf(options_.layout, options_.callbackEntry);
    HostImage input(source_.width, source_.height, code);
    HostImage output(source_.width, source_.height, code);
    for (std::int32_t y = 0; y < source_.height; ++y)
        packRow(source_.row(y), source_.width, options_.layout, input.row(y));
    host_.registerImage(&input);
    host_.registerImage(&output);
    host_.setParamInput(&input);
    out.milliseconds = timed([&] {
        out.result =
            std::uint32_t(host_.command(command::kRender, nullptr, output.record().data()));
    });
    // The input image is a local, so the host must not keep its address past this function.
    host_.setParamInput(nullptr);
    out.picture = Picture(output.width(), output.height());
    for (std::int32_t y = 0; y < output.height(); ++y)
        unpackRow(output.row(y), output.width(), options_.layout, out.picture.row(y));
    return out;
}

bool RenderJob::run(std::int32_t count, std::int32_t& firstNumber) {
    runStep_("setup");
    runStep_("params");
    runStep_("gpu-setup");
    setTime(0, count);
    placeClip(count);
    std::vector<double> times;
    bool written = true;
    const bool callback = options_.callbackEntry;
    for (std::int32_t index = 0; index < count; ++index) {
        // The number advances even if the file cannot be written, so later files keep their place;
        // the caller's variable carries on into a further run.
        const std::int32_t number = firstNumber++;
        setTime(index, count);
        // failFrame is matched against the file number, not the index: with numbering from 10, 12
        // picks the third frame.
        const bool fail = number == options_.failFrame;
        FrameResult frame = callback ? renderCallback(index, fail) : renderCommand(index, fail);
        times.push_back(frame.milliseconds);
        // A frame without output is written as the empty frame the host would show.
        if (frame.picture.width <= 0 || frame.picture.height <= 0)
            frame.picture = Picture(source_.width, source_.height);
        const std::string path = fileName(options_.outputFolder, number);
        std::string error;
        const bool ok = writePng(path, frame.picture, error);
        written = written && ok;
        // Pushes out buffered standard output first, so that it keeps its order with the progress
        // line on stderr.
        std::fflush(stdout);
        std::fprintf(stderr, "frame %d/%d  t %.3f s  result %s", index + 1, count,
                     double(index) / options_.fps, resultText(frame.result, callback).c_str());
        if (options_.timing)
            std::fprintf(stderr, "  %.2f ms", frame.milliseconds);
        if (ok)
            std::fprintf(stderr, "  %s %dx%d\n", path.c_str(), frame.picture.width,
                         frame.picture.height);
        else
            std::fprintf(stderr, "  cannot write %s: %s\n", path.c_str(), error.c_str());
    }
    runStep_("gpu-dispose");
    // The first frame is kept out of the median; with a single frame the rest is empty and its
    // median prints as 0.000.
    if (options_.timing && !times.empty())
        std::printf("timing: first frame %.3f ms, median of the rest %.3f ms\n", times.front(),
                    median(std::vector<double>(times.begin() + 1, times.end())));
    return written;
}

} // namespace me::standin
