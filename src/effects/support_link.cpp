/*
 * Joins three localized pieces around the effect's link text and the current version into one
 * string, or returns an empty one for a null descriptor.
 */
#include "effects/support_link.h"

#include "effects/effect_catalogue.h"
#include "messages/effect_params.h"
#include "registration/release_versions.h"
#include "runtime/text/localized_text.h"

namespace me {

juce::String supportLinkText(const EffectDescriptor* descriptor) {
    if (!descriptor)
        return {};
    const std::string text =
        LocalizedText(msg::kSupportLinkStart, 0).text() + descriptor->linkText +
        LocalizedText(msg::kSupportLinkMiddle, 0).text() + kCurrentVersion.toText() +
        LocalizedText(msg::kSupportLinkEnd, 0).text();
    // The bytes are decoded as UTF-8 explicitly, so text beyond ASCII survives.
    return juce::String::fromUTF8(text.c_str());
}

} // namespace me
