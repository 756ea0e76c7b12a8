#pragma once

#include <array>
#include <utility>

// The parameter IDs are the only keys by which anything finds a parameter:
// the engine, the editor's attachments, the tests and the tools use these.
namespace ParamIDs
{
inline constexpr const char* tone = "TONE";
inline constexpr const char* power = "POWER";
inline constexpr const char* inGain = "IN";
inline constexpr const char* outGain = "OUT";
inline constexpr const char* bypass = "BYPASS";
inline constexpr const char* mode = "MODE";

// Every parameter, in the order of the parameter layout (the index order).
inline constexpr std::array<const char*, 6> all { tone, power, inGain, outGain, bypass, mode };

// The symbol of each parameter's LV2 control port, which hosts show and
// store in their projects (lv2apply's -c takes it): a C identifier, unique
// among the bundle's ports, where "in" and "out" are the event ports'.
inline constexpr std::array<std::pair<const char*, const char*>, 6> lv2PortSymbols { {
    { tone, "tone" },
    { power, "power" },
    { inGain, "input_gain" },
    { outGain, "output_gain" },
    { bypass, "bypass" },
    { mode, "mode" },
} };
} // namespace ParamIDs

namespace Snarlix
{
inline constexpr const char* treeType = "Parameters";
inline constexpr const char* versionProperty = "version";
inline constexpr const char* versionString = SNARLIX_VERSION_STRING;
inline constexpr const char* pluginName = "Snarlix";
} // namespace Snarlix
