#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Standalone
{
// The application's icon (the 128-pixel picture the desktop entry
// installs), for the window's _NET_WM_ICON.
juce::Image icon();
} // namespace Standalone
