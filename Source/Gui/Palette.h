#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours (ARGB), each in one place.
namespace Palette
{
// The controls' dark grey: the looks' base colour, the gain faders' rotary
// colours and the oscilloscope's trace.
inline constexpr juce::uint32 base = 0xff2a2a2a;
inline constexpr juce::uint32 textBoxText = 0xffffffff;
inline constexpr juce::uint32 textBoxBackground = 0xff303030;
inline constexpr juce::uint32 oscilloscopeBackground = 0xffcccccc; // the artwork's backdrop grey
} // namespace Palette
