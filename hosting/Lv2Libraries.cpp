// The LV2 support libraries (lilv, serd, sord, sratom) that JUCE's LV2
// hosting is built on, compiled for the hosting library only.
#include <juce_audio_processors/juce_audio_processors_lv2_libs.cpp>
