#pragma once

#include <juce_core/juce_core.h>

namespace me {

struct EffectDescriptor;

// The address of the effect's support pages, for this version of the plug-in; empty without a
// descriptor.
juce::String supportLinkText(const EffectDescriptor* descriptor);

} // namespace me
