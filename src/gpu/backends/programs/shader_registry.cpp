/*
 * Two constant tables list the GPU programs and their kernels, and a compile-time check makes sure
 * that they fit together before anything is built from them. The registry's constructor turns the
 * program rows into descriptors first, then the kernel rows, each of which looks up its program by
 * code and keeps a pointer to it. Table entries and the module effect's pointer then refer to
 * those kernel descriptors. After construction the registry is only read, so the lookups need no
 * lock.
 */
#include "gpu/backends/programs/shader_registry.h"

#include "gpu/kernels/program_ptx.h"
#include "gpu/kernels/program_sources.h"
#include "runtime/text/string_helpers.h"

#include <utility>

namespace me {
namespace {

// One row becomes one ShaderProgramDescriptor. The rows hold only constants, which lets
// tablesAgree read them during compilation.
struct ProgramRow {
    // The name's characters with the first in the lowest byte: 0x7669444c holds 4c 44 69 76, which
    // reads "LDiv". Kernel rows give the same code as text.
    std::uint32_t code;
    StoredMessage source;
    // Must ascend, because ptxImageFor keeps the last image whose capability the device reaches.
    std::span<const std::int32_t> ptxCapabilities; // in the order the CUDA back-end walks them
    // The program's PTX, built for the oldest architecture the CUDA compiler offers; absent
    // without the PTX build. Every image of the program is this text.
    StoredMessage ptx;
};

// Shader-table entry values of kernels that no group registration places.
constexpr int kOwnEntry = -2; // the module effect puts it in its own entry
// Such a kernel still gets a descriptor and shows up in shaders(), but no table entry points to
// it.
constexpr int kNoEntry = -1;  // never built or launched

// One row becomes one ShaderDescriptor. The program is named by its text code and not by an index,
// so program rows can be reordered without touching the kernels.
struct KernelRow {
    std::string_view program;
    // A shader-table entry from 0 to 92, or one of the two negative values above. Gaps are
    // allowed: an entry no row names stays null in the registry.
    int entry;
    std::string_view kernel;
    const char* entryName;
    LaunchShape shape;
    std::string_view type; // empty: not a typed variant
};

constexpr LaunchShape kArea = LaunchShape::kArea;
constexpr LaunchShape kColumn = LaunchShape::kColumn;
constexpr LaunchShape kRow = LaunchShape::kRow;

constexpr std::int32_t kPtxBase[] = {50};
// With this list a device of capability 70 gets the image marked 50, and one of 80 gets the image
// marked 75. Both images hold the row's one PTX text, so the choice changes the recorded
// capability and not the code.
constexpr std::int32_t kPtxBaseAndNewer[] = {50, 75};

// Both tables are constant data: the load-time set-up reads them before dynamic initialisers of
// this file would run.
constexpr ProgramRow kPrograms[] = {
    {0x4252374b, kernels::kModuleEffectCl, kPtxBase, kernels::kModuleEffectPtx},       // "K7RB"
    {0x756c424c, kernels::kBlurCl, kPtxBase, kernels::kBlurPtx},                       // "LBlu"
    {0x7669444c, kernels::kImagePassesCl, kPtxBaseAndNewer, kernels::kImagePassesPtx}, // "LDiv"
    {0x6f50504c, kernels::kRegionCopyCl, kPtxBase, kernels::kRegionCopyPtx},           // "LPPo"
    {0x72764f4c, kernels::kOverlayCl, kPtxBase, kernels::kOverlayPtx},                 // "LOvr"
    {0x656c424c, kernels::kBlendCl, kPtxBase, kernels::kBlendPtx},                     // "LBle"
    {0x6f65474c, kernels::kMeshCl, kPtxBase, kernels::kMeshPtx},                       // "LGeo"
    {0x624f534c, kernels::kLabelsCl, kPtxBaseAndNewer, kernels::kLabelsPtx},           // "LSOb"
    {0x7865544c, kernels::kGeneratorsCl, kPtxBase, kernels::kGeneratorsPtx},           // "LTex"
    {0x7069574c, kernels::kPulseCl, kPtxBase, kernels::kPulsePtx},                     // "LWip"
};

// Every kernel, grouped by program. Kernel names follow the passes that run them; entry names
// carry a program prefix so that kernels of one name in two programs stay apart in a module.
constexpr KernelRow kKernels[] = {
    {"K7RB", kOwnEntry, "main", "effect_main", kArea, "float"},

    {"LBlu", 0, "blurType0", "blu_blurType0", kArea, ""},
    {"LBlu", 1, "copy", "blu_copy", kArea, ""},
    {"LBlu", 2, "blurType1", "blu_blurType1", kArea, ""},
    {"LBlu", 3, "blurType4", "blu_blurType4", kArea, ""},
    {"LBlu", 4, "blurType2", "blu_blurType2", kArea, ""},
    {"LBlu", 5, "blurType3", "blu_blurType3", kArea, ""},
    {"LBlu", 6, "blurType5", "blu_blurType5", kArea, "float"},

    {"LDiv", 7, "unpackUint", "div_unpackUint", kArea, "uint"},
    {"LDiv", 8, "unpackHalf", "div_unpackHalf", kArea, "half"},
    {"LDiv", 9, "unpackFloat", "div_unpackFloat", kArea, "float"},
    {"LDiv", 10, "packUint", "div_packUint", kArea, "uint"},
    {"LDiv", 11, "packHalf", "div_packHalf", kArea, "half"},
    {"LDiv", 12, "packFloat", "div_packFloat", kArea, "float"},
    {"LDiv", 13, "copy", "div_copy", kArea, ""},
    {"LDiv", 14, "clear", "div_clear", kArea, ""},
    {"LDiv", 15, "resize", "div_resize", kArea, ""},
    {"LDiv", 16, "singleFactor", "div_singleFactor", kArea, ""},
    {"LDiv", 17, "fillColour", "div_fillColour", kArea, ""},
    {"LDiv", 18, "threeFactor", "div_threeFactor", kArea, ""},
    {"LDiv", 19, "colourAmount", "div_colourAmount", kArea, ""},
    {"LDiv", 20, "headerOnly", "div_headerOnly", kArea, ""},
    {"LDiv", 21, "twoFactorFlag", "div_twoFactorFlag", kArea, ""},
    {"LDiv", 22, "rangeWindow", "div_rangeWindow", kArea, ""},
    {"LDiv", 23, "fourFactor", "div_fourFactor", kArea, ""},
    {"LDiv", 24, "fourInputMix", "div_fourInputMix", kArea, ""},
    {"LDiv", 25, "readBackRangeSecond", "div_readBackRangeSecond", kArea, ""},
    {"LDiv", 26, "readBackRangeFirst", "div_readBackRangeFirst", kArea, "uint"},
    {"LDiv", 27, "deviceRangeFirst", "div_deviceRangeFirst", kArea, "uint"},
    {"LDiv", 28, "deviceRangeSecond", "div_deviceRangeSecond", kArea, "uint"},
    {"LDiv", 29, "twoInteger", "div_twoInteger", kArea, ""},
    {"LDiv", 30, "downsample", "div_downsample", kArea, ""},
    {"LDiv", 31, "radius", "div_radius", kArea, ""},
    {"LDiv", 32, "powerPair", "div_powerPair", kArea, ""},
    {"LDiv", 33, "twoInputPowerPair", "div_twoInputPowerPair", kArea, ""},
    {"LDiv", 34, "directionalOffset", "div_directionalOffset", kArea, ""},
    {"LDiv", 35, "shapeAndBlur", "div_shapeAndBlur", kArea, ""},
    {"LDiv", 36, "shape", "div_shape", kArea, ""},
    {"LDiv", 37, "timedShape", "div_timedShape", kArea, ""},
    {"LDiv", 38, "twoInputTexel", "div_twoInputTexel", kArea, ""},
    {"LDiv", 39, "texelCopy", "div_texelCopy", kArea, ""},
    {"LDiv", 41, "levelBlend", "div_levelBlend", kArea, ""},

    {"LPPo", 42, "regionCopy", "ppo_regionCopy", kArea, ""},
    {"LPPo", 43, "regionBlend", "ppo_regionBlend", kArea, ""},

    {"LOvr", 44, "pointCentred", "ovr_pointCentred", kArea, ""},
    {"LOvr", 45, "twoColourShape", "ovr_twoColourShape", kArea, ""},
    {"LOvr", 46, "primitiveList", "ovr_primitiveList", kArea, "float"},

    {"LBle", 47, "threeScalar", "ble_threeScalar", kArea, ""},
    {"LBle", 48, "oneScalar", "ble_oneScalar", kArea, ""},
    {"LBle", 49, "scalarFlag", "ble_scalarFlag", kArea, ""},
    {"LBle", 50, "pulsedAmount", "ble_pulsedAmount", kArea, ""},
    {"LBle", 51, "threeInput", "ble_threeInput", kArea, ""},
    {"LBle", 55, "twoInput", "ble_twoInput", kArea, ""},
    {"LBle", 56, "overlay", "ble_overlay", kArea, ""},

    {"LGeo", 58, "meshItems58", "geo_meshItems58", kArea, "float"},
    {"LGeo", 59, "meshItems59", "geo_meshItems59", kArea, "float"},
    {"LGeo", 60, "meshItems60", "geo_meshItems60", kArea, "float"},
    {"LGeo", 61, "meshItems61", "geo_meshItems61", kArea, "float"},
    {"LGeo", 62, "meshItems62", "geo_meshItems62", kArea, "float"},
    {"LGeo", 63, "meshItems63", "geo_meshItems63", kArea, "float"},
    {"LGeo", 64, "meshItems64", "geo_meshItems64", kArea, "float"},
    {"LGeo", 65, "meshItems65", "geo_meshItems65", kArea, "float"},

    {"LSOb", 66, "boundsReduce", "sob_boundsReduce", kArea, "int"},
    {"LSOb", 67, "labelInit", "sob_labelInit", kArea, "uint"},
    {"LSOb", 68, "labelRow", "sob_labelRow", kColumn, "uint"},
    {"LSOb", 69, "labelColumn", "sob_labelColumn", kRow, "uint"},
    {"LSOb", 70, "labelSecondList", "sob_labelSecondList", kRow, "uint"},
    {"LSOb", 71, "labelFirstList", "sob_labelFirstList", kRow, "uint"},
    {"LSOb", 72, "labelWrite", "sob_labelWrite", kArea, "uint"},
    {"LSOb", 73, "labelSpan", "sob_labelSpan", kRow, "uint"},
    {"LSOb", 74, "labelFromTexture", "sob_labelFromTexture", kArea, "uint"},
    {"LSOb", 75, "labelLine", "sob_labelLine", kRow, "uint"},
    {"LSOb", 76, "labelMask", "sob_labelMask", kArea, "uint"},
    {"LSOb", kNoEntry, "labelSpare", "sob_labelSpare", kRow, "uint"},

    {"LTex", 77, "generator77", "tex_generator77", kArea, "float"},
    {"LTex", 78, "generator78", "tex_generator78", kArea, "float"},
    {"LTex", 79, "generator79", "tex_generator79", kArea, "float"},
    {"LTex", 80, "generator80", "tex_generator80", kArea, "float"},
    {"LTex", 81, "generator81", "tex_generator81", kArea, "float"},
    {"LTex", 82, "generator82", "tex_generator82", kArea, "float"},
    {"LTex", 83, "generator83", "tex_generator83", kArea, "float"},
    {"LTex", 84, "generator84", "tex_generator84", kArea, ""},
    {"LTex", 85, "generator85", "tex_generator85", kArea, ""},
    {"LTex", 86, "generator86", "tex_generator86", kArea, ""},
    {"LTex", 87, "generator87", "tex_generator87", kArea, ""},
    {"LTex", 88, "generator88", "tex_generator88", kArea, ""},
    {"LTex", 89, "flag89", "tex_flag89", kArea, ""},

    {"LWip", 90, "pulse90", "wip_pulse90", kArea, ""},
    {"LWip", 91, "pulse91", "wip_pulse91", kArea, ""},
    {"LWip", 92, "pulse92", "wip_pulse92", kArea, ""},
};

// Every kernel names a listed program, no entry is outside the table or taken twice, and one
// kernel is the module effect's.
constexpr bool tablesAgree() {
    // One flag for each shader-table entry, set by the first row that claims it.
    bool taken[kShaderEntryCount] = {};
    int own = 0;
    for (const KernelRow& row : kKernels) {
        bool known = false;
        // The tag of the row's text is compared with the numeric codes, since the program rows
        // carry no text form.
        for (const ProgramRow& program : kPrograms)
            known = known || program.code == makeTag(row.program);
        // The constructor searches for the program by text and dereferences the result without a
        // test, so a name has to be a listed code of exactly four characters. An entry of 93 or
        // more would index past both the flags here and the registry's array.
        if (!known || row.program.size() != 4 || row.entry >= kShaderEntryCount)
            return false;
        // The exchange sets the flag and hands back its old value: the first row with entry 7 sees
        // false, a second one would see true and fail. The sign test comes first because the
        // negative values are no array index and may repeat.
        if (row.entry >= 0 && std::exchange(taken[row.entry], true))
            return false;
        own += row.entry == kOwnEntry ? 1 : 0;
    }
    // With no such row moduleEffectShader() would dereference a null pointer, and with two the
    // later row would silently replace the earlier.
    return own == 1;
}
// A row that breaks the rules stops the build, which is why the constructor can fill its arrays
// without run-time checks.
static_assert(tablesAgree());

} // namespace

// The function-local static is initialised once even when several threads arrive together, and
// later calls return the same object. The pointers held inside it stay valid because it is neither
// copied nor rebuilt.
const ShaderRegistry& ShaderRegistry::instance() {
    static const ShaderRegistry registry;
    return registry;
}

ShaderRegistry::ShaderRegistry() {
    // Kernel descriptors point into programs_ and entries_ into shaders_: both are sized once,
    // so no address moves.
    programs_.reserve(std::size(kPrograms));
    // Programs have to be complete before the kernel loop, which finds each kernel's program among
    // them.
    for (const ProgramRow& row : kPrograms) {
        // One image per listed capability, all with the row's text: "LDiv" gets two images, "LBlu"
        // one. They are added even when the text is absent, and hasText() tells the two cases
        // apart.
        std::vector<PtxImage> images;
        for (const std::int32_t capability : row.ptxCapabilities)
            images.emplace_back(capability, row.ptx);
        programs_.emplace_back(row.code, row.source, std::move(images));
    }
    shaders_.reserve(std::size(kKernels));
    // Descriptors are stored in table order, which differs from entry order once a row has a
    // negative entry. Use forEntry to go from an entry to its kernel, not an index into shaders().
    for (const KernelRow& row : kKernels) {
        // The reference stays good after later additions because the vector was reserved for all
        // rows. A typed row stores the hash of its type name, for example 104431 for "int", and an
        // untyped row stores 0.
        const ShaderDescriptor& shader =
            shaders_.emplace_back(*program(row.program), row.kernel, row.entryName, row.shape,
                                  row.type.empty() ? 0 : typeNameHash(row.type));
        if (row.entry >= 0)
            entries_[static_cast<std::size_t>(row.entry)] = &shader;
        else if (row.entry == kOwnEntry)
            moduleEffectShader_ = &shader;
    }
}

// Null has two sources here: a number outside the table, and an entry inside it that no row
// filled. The range test must precede the cast, which would turn a negative entry into a huge
// index.
const ShaderDescriptor* ShaderRegistry::forEntry(int entry) const {
    if (entry < 0 || entry >= kShaderEntryCount)
        return nullptr;
    return entries_[static_cast<std::size_t>(entry)];
}

// Compares the whole text code and returns null when no program has it. A linear scan is enough
// for ten programs. The constructor calls this too, so it may rely on programs_ only and not on
// the kernels or entries.
const ShaderProgramDescriptor* ShaderRegistry::program(std::string_view code) const {
    for (const ShaderProgramDescriptor& candidate : programs_)
        if (candidate.code == code)
            return &candidate;
    return nullptr;
}

// The returned reference is dropped because the call matters only for constructing the registry.
// Calling it again does nothing more.
void defineShaderPrograms() {
    ShaderRegistry::instance();
}

} // namespace me
