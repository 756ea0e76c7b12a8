// The Windows VST3 module as a file: what it exports, its version resource
// and its manifest, read from the DLL itself (the built one, or an
// installed copy named on the command line).

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "Vst3UnderTest.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace
{
// Checks the built plug-in module as data, without running its code. Its path comes from
// Vst3UnderTest and is used in three ways: the image is loaded into memory and its export table
// parsed by hand, the Windows version functions read its version resource, and the module is
// mapped as a data file to get at the manifest. The parser answers reads outside the image with
// zero, so a damaged file gives a wrong list of names instead of an access past the end.
juce::File dll()
{
    return juce::File (juce::String::fromUTF8 (Vst3UnderTest::binary()));
}

// Returned as a std::wstring because the pointer belongs to a temporary juce::String that is gone
// after this statement.
std::wstring widePath()
{
    return dll().getFullPathName().toWideCharPointer();
}

// The names in a PE32+ image's export directory, read from the file.
std::vector<std::string> exportedNames (const juce::MemoryBlock& image)
{
    const auto* bytes = static_cast<const uint8_t*> (image.getData());
    const auto size = image.getSize();
    // memcpy is used because the offsets taken from the file need not be aligned. A read past the
    // end yields 0.
    const auto read32 = [&] (size_t at)
    {
        uint32_t v = 0;
        if (at + 4 <= size)
            std::memcpy (&v, bytes + at, 4);
        return v;
    };
    const auto read16 = [&] (size_t at)
    {
        uint16_t v = 0;
        if (at + 2 <= size)
            std::memcpy (&v, bytes + at, 2);
        return v;
    };

    // The DOS header keeps the position of the PE header at 0x3c. From there, 4 signature bytes
    // and 20 bytes of file header lead to the optional header at pe + 24.
    const size_t pe = read32 (0x3c);
    if (read32 (pe) != 0x00004550 || read16 (pe + 24) != 0x20b) // "PE\0\0", PE32+
        return {};
    const size_t sections = read16 (pe + 6);
    const size_t optionalSize = read16 (pe + 20);
    const size_t firstSection = pe + 24 + optionalSize;
    // In a PE32+ optional header the data directories begin at byte 112, and the first of them is
    // the export directory.
    const uint32_t exportRva = read32 (pe + 24 + 112);

    // Turns an address in the loaded image into a position in the file. With a section at 0x2000
    // whose 0x400 raw bytes lie at 0x1400 in the file, 0x2010 becomes 0x1410. An address in no
    // section gives size, which later reads treat as out of range.
    const auto fileOffset = [&] (uint32_t rva) -> size_t
    {
        for (size_t s = 0; s < sections; ++s)
        {
            const size_t header = firstSection + s * 40;
            const uint32_t virtualAddress = read32 (header + 12);
            const uint32_t rawSize = read32 (header + 16);
            if (rva >= virtualAddress && rva < virtualAddress + rawSize)
                return rva - virtualAddress + read32 (header + 20);
        }
        return size;
    };

    std::vector<std::string> names;
    const size_t directory = fileOffset (exportRva);
    const uint32_t count = read32 (directory + 24);
    const size_t nameTable = fileOffset (read32 (directory + 32));
    // count comes from the file, so the second condition ends the loop at the end of the image if
    // the count is nonsense.
    for (uint32_t i = 0; i < count && nameTable + 4 * i < size; ++i)
    {
        const size_t at = fileOffset (read32 (nameTable + 4 * i));
        std::string name;
        while (at + name.size() < size && bytes[at + name.size()] != 0)
            name += static_cast<char> (bytes[at + name.size()]);
        names.push_back (name);
    }
    return names;
}
} // namespace

TEST (Vst3Dll, ExportsTheEntryPointsAndNothingElse)
{
    juce::MemoryBlock image;
    ASSERT_TRUE (dll().loadFileAsData (image)) << dll().getFullPathName();
    // The comparison depends on order. The PE format keeps the export name table sorted, so the
    // expected names stand in that order too.
    EXPECT_EQ (exportedNames (image), (std::vector<std::string> { "ExitDll", "GetPluginFactory", "InitDll" }));
}

TEST (Vst3Dll, CarriesTheVersionResource)
{
    const auto path = widePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW (path.c_str(), &ignored);
    ASSERT_GT (size, 0u);
    std::vector<char> info (size);
    ASSERT_TRUE (GetFileVersionInfoW (path.c_str(), 0, size, info.data()));

    // VerQueryValueW returns pointers into info, so the buffer must outlive fixed, translation and
    // value.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
    // The major number is in the high 16 bits and the minor in the low 16, so 0x00010001 is 1.1.
    EXPECT_EQ (fixed->dwFileVersionMS, 0x00010001u);
    EXPECT_EQ (fixed->dwFileVersionLS, 0u);
    EXPECT_EQ (fixed->dwProductVersionMS, 0u);
    EXPECT_EQ (fixed->dwProductVersionLS, 0u);
    EXPECT_EQ (fixed->dwFileFlags, 0u);
    EXPECT_EQ (fixed->dwFileOS, 0u);
    EXPECT_EQ (fixed->dwFileType, 0u);
    EXPECT_EQ (fixed->dwFileSubtype, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translation), &length));
    // Four bytes are exactly one pair of language and code page. The pair, 0x0409 and 0x04E4,
    // names the string block 040904E4 queried below.
    ASSERT_EQ (length, 4u);
    EXPECT_EQ (translation[0], 0x0409);
    EXPECT_EQ (translation[1], 0x04E4);

    const std::pair<const wchar_t*, juce::String> strings[] = {
        { L"CompanyName", "Quorvella" },
        { L"FileDescription", "Snarlix" },
        { L"FileVersion", SNARLIX_VERSION_STRING },
        { L"ProductName", "Snarlix" },
        { L"ProductVersion", SNARLIX_VERSION_STRING },
        { L"LegalCopyright", SNARLIX_LEGAL_NOTICE },
    };
    for (const auto& [key, expected] : strings)
    {
        SCOPED_TRACE (juce::String (key));
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring (L"\\StringFileInfo\\040904E4\\") + key;
        ASSERT_TRUE (VerQueryValueW (info.data(), query.c_str(), reinterpret_cast<void**> (&value), &length));
        EXPECT_EQ (juce::String (value), expected);
    }
}

TEST (Vst3Dll, CarriesTheStandardManifest)
{
    // Loaded as a data file, the DLL does not run its entry point and its dependencies are not
    // resolved.
    const HMODULE module = LoadLibraryExW (widePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE (module, nullptr);
    // A DLL's manifest is resource 2 of type RT_MANIFEST.
    const HRSRC resource = FindResourceW (module, MAKEINTRESOURCEW (2), MAKEINTRESOURCEW (24));
    ASSERT_NE (resource, nullptr);
    const auto* data = static_cast<const char*> (LockResource (LoadResource (module, resource)));
    // The resource has no terminating zero, so its size is passed along. The text is copied here
    // because data points into the module and is invalid after FreeLibrary.
    const juce::String manifest (data, SizeofResource (module, resource));
    FreeLibrary (module);

    const auto xml = juce::parseXML (manifest);
    ASSERT_NE (xml, nullptr) << manifest;
    // A missing element turns level into nullptr and the loop carries that on, so the single
    // ASSERT after it covers every step of the path.
    const auto* level = xml->getChildByName ("trustInfo");
    for (const char* step : { "security", "requestedPrivileges", "requestedExecutionLevel" })
        level = level != nullptr ? level->getChildByName (step) : nullptr;
    ASSERT_NE (level, nullptr) << manifest;
    EXPECT_EQ (level->getStringAttribute ("level"), "asInvoker");
    EXPECT_EQ (level->getStringAttribute ("uiAccess"), "false");

    const auto* identity = xml->getChildByName ("dependency");
    for (const char* step : { "dependentAssembly", "assemblyIdentity" })
        identity = identity != nullptr ? identity->getChildByName (step) : nullptr;
    ASSERT_NE (identity, nullptr) << manifest;
    EXPECT_EQ (identity->getStringAttribute ("name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ (identity->getStringAttribute ("version"), "6.0.0.0");
}
