/*
 * Takes the embedded PNG through JUCE's image cache, which spares repeated decoding.
 */
#include "SnarlixIcon.h"

#include <SnarlixIconData.h>

namespace Standalone
{
juce::Image icon()
{
    return juce::ImageCache::getFromMemory (SnarlixIconData::snarlix128_png, SnarlixIconData::snarlix128_pngSize);
}
} // namespace Standalone
