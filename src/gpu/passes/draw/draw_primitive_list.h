#pragma once

#include "gpu/backends/devices/memory_ref.h"
#include "gpu/passes/draw/draw_list.h"

#include <cstdint>
#include <string>

namespace me {

class PropertyBag;
class TextureHandle;
struct PassContext;

inline constexpr int kPrimitiveListEntry = 46;
inline constexpr std::uint64_t kPrimitiveListBlockBytes = 52;

// Writes the list's settings and its primitives' values into the bag (when asked), then, when
// the list is enabled and holds primitives, draws them over the texture in one launch and
// hands the result back in the texture's handle. Failures stay in the thread's error context.
void drawPrimitiveList(const DrawList& list, PassContext& context, bool writeProperties,
                       TextureHandle& texture, PropertyBag& bag);

// The value's decimal text under the key.
const std::string& setIntProperty(PropertyBag& bag, const std::string& key, std::int32_t value,
                                  std::uint64_t options = 0);
const std::string& setUInt64Property(PropertyBag& bag, const std::string& key, std::uint64_t value,
                                     std::uint64_t options = 0);

// A host view of the cells, whole 32-bit words only.
inline MemoryRef wordsHostView(DrawCells& cells) {
    return MemoryRef::host(cells.data(), cells.size() * sizeof(DrawCell));
}

} // namespace me
