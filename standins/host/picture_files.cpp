/*
 * Turns image files into tightly packed 8-bit RGBA pictures, writes them back as PNG, and converts
 * their rows to and from a host's byte, half and float pixels. readPicture picks the decoder from
 * the leading bytes. Both decoders fill a local Picture and move it to the caller on success, so a
 * failed read leaves the caller's picture as it was and sets a reason. Rows then pass through
 * packRow and unpackRow, which share one channel order.
 */
#include "picture_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <png.h>

namespace me::standin {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool readPng(const std::string& path, Picture& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    Picture picture(std::int32_t(image.width), std::int32_t(image.height));
    // The null background is allowed because the output format keeps alpha, and a stride of 0
    // means rows without padding, which is how rgba is sized.
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    out = std::move(picture);
    return true;
}

// libjpeg reports a fatal error by calling error_exit, which must not return.
struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to it, and onJpegError casts that
    // pointer to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

bool readJpeg(std::FILE* file, Picture& out, std::string& error) {
    jpeg_decompress_struct info{};
    JpegError jpegError{};
    info.err = jpeg_std_error(&jpegError.manager);
    jpegError.manager.error_exit = onJpegError;
    // Everything that must survive a jump back is made before it.
    Picture picture;
    std::vector<std::uint8_t> rgb;
    // The first pass gets 0 and goes on; a longjmp from onJpegError lands here with 1, and picture
    // and rgb are then released by the normal return.
    if (setjmp(jpegError.jump)) {
        jpeg_destroy_decompress(&info);
        error = jpegError.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Set between the header and the start: jpeg_read_header fills in defaults that would
    // overwrite it, and jpeg_start_decompress computes the output size used below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture = Picture(std::int32_t(info.output_width), std::int32_t(info.output_height));
    rgb.resize(std::size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        // Read before jpeg_read_scanlines, which advances output_scanline.
        const auto y = std::int32_t(info.output_scanline);
        JSAMPROW rows[1] = {rgb.data()};
        jpeg_read_scanlines(&info, rows, 1);
        std::uint8_t* target = picture.row(y);
        for (std::size_t x = 0; x < info.output_width; ++x) {
            std::memcpy(target + 4 * x, rgb.data() + 3 * x, 3);
            target[4 * x + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out = std::move(picture);
    return true;
}

// Round to nearest, ties to even, as the kernels store halves.
std::uint16_t toHalf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude >= 0x7F800000u) // inf or NaN
        return std::uint16_t(sign | 0x7C00u | (magnitude > 0x7F800000u ? 0x200u : 0u));
    if (magnitude >= 0x477FF000u) // rounds past the largest half
        return std::uint16_t(sign | 0x7C00u);
    if (magnitude < 0x38800000u) { // below the smallest normal half
        float absolute = 0.0f;
        std::memcpy(&absolute, &magnitude, 4);
        // Scaling by 2^24 counts in steps of the smallest half subnormal. A count rounded up to
        // 1024 gives 0x0400, which is already the smallest normal half, so it needs no special
        // case.
        const auto subnormal = std::uint32_t(std::nearbyint(absolute * 16777216.0f));
        return std::uint16_t(sign | subnormal);
    }
    const std::uint32_t rebased = magnitude - 0x38000000u;
    // The subtraction moved the exponent bias from 127 to 15. Adding 0xFFF plus the lowest kept
    // bit carries a tie upward only when that bit is odd. For 1.0, 0x3F800000 becomes 0x07800000,
    // and the shift by 13 gives 0x3C00.
    const std::uint32_t rounded = rebased + 0xFFFu + ((rebased >> 13) & 1u);
    return std::uint16_t(sign | (rounded >> 13));
}

float fromHalf(std::uint16_t half) {
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) {
        const float value = std::ldexp(float(mantissa), -24);
        return sign ? -value : value;
    }
    std::uint32_t bits = sign | (mantissa << 13);
    // An all-ones exponent stays all ones, so infinity and NaN survive; others move from bias 15
    // to 127. For 0x3C00 that is 15 + 112 = 127, which gives 1.0.
    bits |= exponent == 0x1F ? 0x7F800000u : (exponent + 112u) << 23;
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::uint8_t toByte(float value) {
    if (!(value > 0.0f)) // NaN too
        return 0;
    return std::uint8_t(std::lround(std::min(value, 1.0f) * 255.0f));
}

// Memory order B, G, R, A from R, G, B, A.
constexpr int kOrder[4] = {2, 1, 0, 3};

} // namespace

// The products are taken in size_t so that large sizes do not overflow 32 bits, and the vector
// zero-fills, so a new picture is transparent black.
Picture::Picture(std::int32_t width, std::int32_t height)
    : width(width), height(height), rgba(std::size_t(width) * std::size_t(height) * 4) {}

bool readPicture(const std::string& path, Picture& out, std::string& error) {
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    unsigned char magic[8] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file.get());
    if (got == sizeof magic && png_sig_cmp(magic, 0, sizeof magic) == 0)
        return readPng(path, out, error);
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        // The signature check consumed the first bytes, and the decoder has to start at byte 0.
        // readPng needs no rewind because it opens the path again.
        std::rewind(file.get());
        return readJpeg(file.get(), out, error);
    }
    error = "neither a PNG nor a JPEG file";
    return false;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(),
                                 png_int_32(picture.rowBytes()), nullptr)) {
        error = image.message;
        return false;
    }
    return true;
}

Picture testPattern(std::int32_t width, std::int32_t height) {
    Picture picture(width, height);
    // At 1920 x 1080 this gives 90-pixel cells, a 54-pixel bar and a dot of radius 108 round
    // (1344, 540). The lower limits keep tiny pictures from dividing by a zero cell.
    const std::int32_t cell = std::max(std::min(width, height) / 12, 2);
    const std::int32_t bar = std::max(height / 20, 1);
    const float dotX = 0.7f * float(width), dotY = 0.5f * float(height);
    const float dotRadius = float(std::max(std::min(width, height) / 10, 2));
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = row + 4 * x;
            p[0] = std::uint8_t(255 * x / std::max(width - 1, 1));
            p[1] = std::uint8_t(255 * y / std::max(height - 1, 1));
            p[2] = 96;
            p[3] = 255;
            if (x < width / 2 && y < height / 2 && ((x / cell + y / cell) & 1) != 0)
                p[2] = 255;
            if (y < bar && x < 3 * width / 4)
                p[0] = p[1] = p[2] = 255;
            const float dx = float(x) + 0.5f - dotX, dy = float(y) + 0.5f - dotY;
            if (dx * dx + dy * dy < dotRadius * dotRadius)
                p[0] = p[1] = p[2] = 0;
        }
    }
    return picture;
}

Picture resized(const Picture& picture, std::int32_t width, std::int32_t height) {
    if (picture.width == width && picture.height == height)
        return picture;
    Picture out(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        // Integer form of floor((y + 0.5) * source height / height), with a 64-bit product.
        // Shrinking 4 rows to 2 takes rows 1 and 3, and the last index stays below the source
        // height.
        const auto sy = std::int32_t((std::int64_t(y) * 2 + 1) * picture.height / (2 * height));
        for (std::int32_t x = 0; x < width; ++x) {
            const auto sx = std::int32_t((std::int64_t(x) * 2 + 1) * picture.width / (2 * width));
            std::memcpy(out.row(y) + 4 * x, picture.row(sy) + 4 * sx, 4);
        }
    }
    return out;
}

std::size_t bytesPerPixel(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::kByte:
        return 4;
    case PixelLayout::kHalf:
        return 8;
    case PixelLayout::kFloat:
        break;
    }
    return 16;
}

void packRow(const std::uint8_t* rgba, std::int32_t width, PixelLayout layout, void* out) {
    for (std::int32_t x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) {
            // kOrder swaps red and blue and is its own inverse, so unpackRow uses the same table
            // to go back.
            const std::uint8_t value = rgba[4 * x + kOrder[c]];
            const std::size_t at = std::size_t(x) * 4 + std::size_t(c);
            switch (layout) {
            case PixelLayout::kByte:
                static_cast<std::uint8_t*>(out)[at] = value;
                break;
            case PixelLayout::kHalf:
                static_cast<std::uint16_t*>(out)[at] = toHalf(float(value) / 255.0f);
                break;
            case PixelLayout::kFloat:
                static_cast<float*>(out)[at] = float(value) / 255.0f;
                break;
            }
        }
}

// Undoes packRow. A byte stored as a half comes back unchanged: below 1 the half is off by at most
// 2^-12, about 0.06 of a byte step, and toByte rounds that away.
void unpackRow(const void* in, std::int32_t width, PixelLayout layout, std::uint8_t* rgba) {
    for (std::int32_t x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) {
            const std::size_t at = std::size_t(x) * 4 + std::size_t(c);
            std::uint8_t& value = rgba[4 * x + kOrder[c]];
            switch (layout) {
            case PixelLayout::kByte:
                value = static_cast<const std::uint8_t*>(in)[at];
                break;
            case PixelLayout::kHalf:
                value = toByte(fromHalf(static_cast<const std::uint16_t*>(in)[at]));
                break;
            case PixelLayout::kFloat:
                value = toByte(static_cast<const float*>(in)[at]);
                break;
            }
        }
}

} // namespace me::standin
