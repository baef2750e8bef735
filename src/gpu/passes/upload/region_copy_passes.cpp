/*
 * Draws one texture into another with the copy or the blend kernel. Each public function computes
 * its fields from the rectangles and the context's format code, and a shared template puts them
 * behind the pass header, binds the two textures and executes the entry. The launch covers the
 * whole destination region rather than the source rectangle, which is how pixels around the source
 * can be made transparent.
 */
#include "gpu/passes/upload/region_copy_passes.h"

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/upload/region_copy_fields.h"

namespace me {
namespace {

template <class Fields>
struct Block {
    PassHeader header;
    Fields fields;
};
// The header is 28 bytes, so 28 + 48 = 76 and 28 + 52 = 80. Padding between header and fields
// would shift every value the kernel reads.
static_assert(sizeof(Block<RegionCopyFields>) == 76);
static_assert(sizeof(Block<RegionBlendFields>) == 80);

// Source read, destination written, through handles of the pass's own.
template <class Fields>
void draw(PassContext& context, int entry, TextureHandle& source, TextureHandle& destination,
          const Fields& fields, const OutputRegion& region) {
    Block<Fields> block{};
    block.fields = fields;
    TextureHandle input, output;
    // The order here is source first, destination second. The entries point at the local handles,
    // which are filled just below and must be before execute.
    const TextureBinding textures[] = {{TextureBinding::kRead, &input, false},
                                       {TextureBinding::kWritten, &output, false}};
    input.assign(source);
    output.assign(destination);
    context.shaderTable->entry(entry).execute(context, &block, sizeof block, textures, {}, region,
                                              0.0f);
}

} // namespace

void regionCopyPass(PassContext& context, TextureHandle& source, TextureHandle& destination,
                    const OutputRegion& a, const OutputRegion& b, bool texel, bool topDown,
                    bool scaleFlag, float scale, bool last) {
    draw(context, kRegionCopyEntry, source, destination,
         regionCopyFields(a, b, texel, topDown, scaleFlag, scale, last, context.formatCode), b);
}

void regionBlendPass(PassContext& context, TextureHandle& source, TextureHandle& destination,
                     const OutputRegion& a, const OutputRegion& b, const OutputRegion& c,
                     bool topDown, bool second, float value, bool third) {
    // c is both the origin of the fields and the launch region; giving the two different
    // rectangles would displace the drawing.
    draw(context, kRegionBlendEntry, source, destination,
         regionBlendFields(a, b, c, topDown, second, value, third, context.formatCode), c);
}

} // namespace me
