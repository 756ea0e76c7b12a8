// What Windows shows of the two programs, read from the built files: the
// application manifest (resource 1: run as the invoker, the version 6
// common controls, the Windows versions it was made for), the version
// information Explorer lists under Properties > Details, and an icon.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <string>
#include <vector>
#include <windows.h>

namespace
{
// One program under test: the path of its built file, and the FileDescription its version
// information must carry. That description is the one expected string that differs between the two
// entries.
struct Program
{
    const char* path;
    const char* description;
};

const Program programs[] = {
    { SNARLIX_STANDALONE_EXE, "Snarlix" },
    { SNARLIX_RENDER_EXE, "Snarlix renderer" },
};

// The JUCE string is a temporary and toWideCharPointer() points into it, so the text is copied
// into the returned wstring before the temporary goes.
std::wstring wide (const char* path)
{
    return juce::String::fromUTF8 (path).toWideCharPointer();
}

juce::String manifestOf (const char* path)
{
    // Mapped as data, the executable is neither run nor has its imports resolved; only its
    // resources can be read.
    const HMODULE module = LoadLibraryExW (wide (path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return {};
    juce::String text;
    // Resource bytes carry no terminating zero, so the length comes from SizeofResource. The copy
    // into text has to happen before FreeLibrary unmaps them. If there is no such resource, text
    // stays empty and the caller's XML parse fails.
    if (const HRSRC resource = FindResourceW (module, MAKEINTRESOURCEW (1), MAKEINTRESOURCEW (24)))
        text = juce::String (static_cast<const char*> (LockResource (LoadResource (module, resource))), SizeofResource (module, resource));
    FreeLibrary (module);
    return text;
}

bool hasIcon (const char* path)
{
    const HMODULE module = LoadLibraryExW (wide (path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return false;
    bool found = false;
    // A lambda used as a C callback cannot capture, so the address of found travels through the
    // LONG_PTR argument. Returning FALSE ends the enumeration at the first icon; the call then
    // reports failure, which is why the answer is read from found.
    EnumResourceNamesW (
        module, MAKEINTRESOURCEW (14), [] (HMODULE, LPCWSTR, LPWSTR, LONG_PTR flag) -> BOOL
        {
            *reinterpret_cast<bool*> (flag) = true;
            return FALSE; },
        reinterpret_cast<LONG_PTR> (&found));
    FreeLibrary (module);
    return found;
}

juce::String versionString (const std::vector<char>& info, const wchar_t* key)
{
    wchar_t* value = nullptr;
    UINT length = 0;
    // The string table is named by language and code page in hex: 0409 is US English, 04E4 is
    // 1252. Strings stored under another pair are not found.
    const std::wstring query = std::wstring (L"\\StringFileInfo\\040904E4\\") + key;
    // On success value points into info, with nothing to free. A missing key gives "(none)", which
    // then shows in the failed comparison.
    if (! VerQueryValueW (info.data(), query.c_str(), reinterpret_cast<void**> (&value), &length) || value == nullptr)
        return "(none)";
    return juce::String (value);
}
} // namespace

TEST (ProgramResources, EachProgramCarriesAManifestVersionInformationAndAnIcon)
{
    for (const auto& program : programs)
    {
        SCOPED_TRACE (program.path);

        const auto manifest = manifestOf (program.path);
        const auto xml = juce::parseXML (manifest);
        ASSERT_NE (xml, nullptr) << "no application manifest: " << manifest;
        const auto* level = xml->getChildByName ("trustInfo");
        // A missing element turns level into null and the remaining steps keep it so; one
        // assertion after the loop covers the whole path.
        for (const char* step : { "security", "requestedPrivileges", "requestedExecutionLevel" })
            level = level != nullptr ? level->getChildByName (step) : nullptr;
        ASSERT_NE (level, nullptr) << manifest;
        EXPECT_EQ (level->getStringAttribute ("level"), "asInvoker");
        const auto* identity = xml->getChildByName ("dependency");
        for (const char* step : { "dependentAssembly", "assemblyIdentity" })
            identity = identity != nullptr ? identity->getChildByName (step) : nullptr;
        ASSERT_NE (identity, nullptr) << manifest;
        EXPECT_EQ (identity->getStringAttribute ("name"), "Microsoft.Windows.Common-Controls");
        const auto* compatibility = xml->getChildByName ("compatibility");
        const auto* application = compatibility != nullptr ? compatibility->getChildByName ("application") : nullptr;
        ASSERT_NE (application, nullptr) << manifest;
        // Windows 10 and 11 know themselves by this one.
        bool windows10 = false;
        for (const auto* os : application->getChildWithTagNameIterator ("supportedOS"))
            windows10 = windows10 || os->getStringAttribute ("Id") == "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}";
        EXPECT_TRUE (windows10) << manifest;

        DWORD ignored = 0;
        const auto path = wide (program.path);
        const DWORD size = GetFileVersionInfoSizeW (path.c_str(), &ignored);
        ASSERT_GT (size, 0u) << "no version information";
        std::vector<char> info (size);
        ASSERT_TRUE (GetFileVersionInfoW (path.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
        // The high word is the major version and the low word the minor, so 0x00010001 is 1.1.
        // This literal must change with the version, unlike the strings below, which are compared
        // with SNARLIX_VERSION_STRING.
        EXPECT_EQ (fixed->dwFileVersionMS, 0x00010001u);
        EXPECT_EQ (versionString (info, L"FileVersion"), SNARLIX_VERSION_STRING);
        EXPECT_EQ (versionString (info, L"ProductVersion"), SNARLIX_VERSION_STRING);
        EXPECT_EQ (versionString (info, L"ProductName"), "Snarlix");
        EXPECT_EQ (versionString (info, L"CompanyName"), "Quorvella");
        EXPECT_EQ (versionString (info, L"FileDescription"), program.description);
        EXPECT_EQ (versionString (info, L"LegalCopyright"), SNARLIX_LEGAL_NOTICE);

        EXPECT_TRUE (hasIcon (program.path)) << "no icon";
    }
}
