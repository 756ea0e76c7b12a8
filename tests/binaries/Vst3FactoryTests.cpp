// Reads what a VST3 host reads first: the built module's entry points, its
// factory information and its class records, straight from the shared
// object, through the SDK's own interface declarations.

#include <gtest/gtest.h>

// The SDK's headers are not written for our warning level.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

#include <juce_core/juce_core.h>

#include "Vst3UnderTest.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Steinberg;

namespace
{
using GetFactoryProc = IPluginFactory*(PLUGIN_API*) ();

// The module as a host holds it: opened, entered, and left again on the
// way out. Windows hosts enter through InitDll and leave through ExitDll,
// Linux hosts through ModuleEntry (given the handle) and ModuleExit.
class Vst3Module
{
public:
    Vst3Module()
    {
#if JUCE_WINDOWS
        handle = LoadLibraryW (juce::String::fromUTF8 (Vst3UnderTest::binary()).replaceCharacter ('/', '\\').toWideCharPointer());
        if (handle == nullptr)
            return;
        getFactory = reinterpret_cast<GetFactoryProc> (reinterpret_cast<void*> (GetProcAddress (handle, "GetPluginFactory")));
        initDll = reinterpret_cast<BoolProc> (reinterpret_cast<void*> (GetProcAddress (handle, "InitDll")));
        exitDll = reinterpret_cast<BoolProc> (reinterpret_cast<void*> (GetProcAddress (handle, "ExitDll")));
        hasEntryPoints = initDll != nullptr && exitDll != nullptr;
#else
        handle = dlopen (Vst3UnderTest::binary(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            loadError = dlerror();
            return;
        }
        getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));
        moduleEntry = reinterpret_cast<ModuleEntryProc> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExitProc> (dlsym (handle, "ModuleExit"));
        hasEntryPoints = moduleEntry != nullptr && moduleExit != nullptr;
#endif
        entered = hasEntryPoints && enter();
    }

    ~Vst3Module()
    {
        if (entered)
            leave();
#if JUCE_WINDOWS
        if (handle != nullptr)
            FreeLibrary (handle);
#else
        if (handle != nullptr)
            dlclose (handle);
#endif
    }

#if JUCE_WINDOWS
    bool enter()
    {
        return initDll();
    }
    bool leave()
    {
        return exitDll();
    }
#else
    bool enter()
    {
        return moduleEntry (handle);
    }
    bool leave()
    {
        return moduleExit();
    }
#endif

    bool loaded() const
    {
        return handle != nullptr;
    }

    GetFactoryProc getFactory = nullptr;
    bool hasEntryPoints = false;
    bool entered = false;
    std::string loadError;

private:
#if JUCE_WINDOWS
    using BoolProc = bool (*)();
    HMODULE handle = nullptr;
    BoolProc initDll = nullptr;
    BoolProc exitDll = nullptr;
#else
    using ModuleEntryProc = bool (*) (void*);
    using ModuleExitProc = bool (*)();
    void* handle = nullptr;
    ModuleEntryProc moduleEntry = nullptr;
    ModuleExitProc moduleExit = nullptr;
#endif
};

// Takes the one reference that a query or the entry point hands out.
template <typename Interface>
struct Ref
{
    explicit Ref (Interface* p = nullptr)
        : ptr (p) {}
    ~Ref()
    {
        if (ptr != nullptr)
            ptr->release();
    }
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;

    Interface* operator->() const { return ptr; }
    Interface* ptr;
};

template <typename Interface>
Ref<Interface> query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object->queryInterface (iid, &result) != kResultOk)
        return Ref<Interface> {};
    return Ref<Interface> { static_cast<Interface*> (result) };
}

// Fixed-size fields are zero-padded; read them up to the first zero only.
template <size_t N>
std::string field (const char8 (&chars)[N])
{
    return std::string (chars, strnlen (chars, N));
}

template <size_t N>
std::string field (const char16 (&chars)[N])
{
    std::string result;
    for (size_t i = 0; i < N && chars[i] != 0; ++i)
        result += chars[i] < 0x80 ? static_cast<char> (chars[i]) : '?';
    return result;
}

// The four 32-bit words a class ID was declared from. Off Windows the SDK
// stores each word most significant byte first; in the COM layout the
// first word and the two halves of the second are little-endian.
std::array<uint32_t, 4> wordsOf (const TUID id)
{
    const auto byte = [&id] (int i)
    { return static_cast<uint32_t> (static_cast<uint8_t> (id[i])); };
    const auto bigEndian = [&byte] (int i)
    { return (byte (i) << 24) | (byte (i + 1) << 16) | (byte (i + 2) << 8) | byte (i + 3); };
#if COM_COMPATIBLE
    const uint32_t first = byte (0) | (byte (1) << 8) | (byte (2) << 16) | (byte (3) << 24);
    const uint32_t second = (byte (4) << 16) | (byte (5) << 24) | byte (6) | (byte (7) << 8);
    return { first, second, bigEndian (8), bigEndian (12) };
#else
    return { bigEndian (0), bigEndian (4), bigEndian (8), bigEndian (12) };
#endif
}

struct ExpectedClass
{
    const char* category;
    std::array<uint32_t, 4> words;
    std::array<uint8_t, 16> bytesElsewhere;
    std::array<uint8_t, 16> bytesOnWindows;
};

// The last two words are the manufacturer code "Manu" and the plug-in code
// "Kw0a"; the bytes are stored in COM order on Windows, most significant
// byte first elsewhere.
const ExpectedClass expectedClasses[] = {
    { "Audio Module Class",
      { 0xABCDEF01, 0x9182FAEB, 0x4D616E75, 0x4B773061 },
      { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4D, 0x61, 0x6E, 0x75, 0x4B, 0x77, 0x30, 0x61 },
      { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x4D, 0x61, 0x6E, 0x75, 0x4B, 0x77, 0x30, 0x61 } },
    { "Component Controller Class",
      { 0xABCDEF01, 0x1234ABCD, 0x4D616E75, 0x4B773061 },
      { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x4D, 0x61, 0x6E, 0x75, 0x4B, 0x77, 0x30, 0x61 },
      { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x4D, 0x61, 0x6E, 0x75, 0x4B, 0x77, 0x30, 0x61 } },
};
} // namespace

TEST (Vst3Module, ExportsTheEntryPointsAndEntersCleanly)
{
    Vst3Module module;
    ASSERT_TRUE (module.loaded()) << module.loadError;
    EXPECT_NE (module.getFactory, nullptr);
    ASSERT_TRUE (module.hasEntryPoints);
    EXPECT_TRUE (module.entered);

    // Entering twice nests: the module stays usable until the last exit.
    EXPECT_TRUE (module.enter());
    EXPECT_TRUE (module.leave());
}

TEST (Vst3Module, EntryPointReturnsOneSharedFactory)
{
    Vst3Module module;
    ASSERT_NE (module.getFactory, nullptr);

    Ref<IPluginFactory> first { module.getFactory() };
    ASSERT_NE (first.ptr, nullptr);
    const uint32 countAfterFirst = first->addRef();
    first->release();

    Ref<IPluginFactory> second { module.getFactory() };
    EXPECT_EQ (second.ptr, first.ptr);
    const uint32 countAfterSecond = second->addRef();
    second->release();
    EXPECT_EQ (countAfterSecond, countAfterFirst + 1);
}

TEST (Vst3Module, FactoryInformation)
{
    Vst3Module module;
    ASSERT_NE (module.getFactory, nullptr);
    Ref<IPluginFactory> factory { module.getFactory() };
    ASSERT_NE (factory.ptr, nullptr);

    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_EQ (field (info.vendor), "Quorvella");
    EXPECT_EQ (field (info.url), SNARLIX_COMPANY_WEBSITE);
    EXPECT_EQ (field (info.email), SNARLIX_COMPANY_EMAIL);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

TEST (Vst3Module, ClassInformationInEveryFactoryVersion)
{
    Vst3Module module;
    ASSERT_NE (module.getFactory, nullptr);
    Ref<IPluginFactory> factory { module.getFactory() };
    ASSERT_NE (factory.ptr, nullptr);
    auto factory2 = query<IPluginFactory2> (factory.ptr, IPluginFactory2_iid);
    auto factory3 = query<IPluginFactory3> (factory.ptr, IPluginFactory3_iid);
    ASSERT_NE (factory2.ptr, nullptr);
    ASSERT_NE (factory3.ptr, nullptr);

    ASSERT_EQ (factory->countClasses(), 2);

    for (int32 index = 0; index < 2; ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);

        PClassInfo basic;
        PClassInfo2 info;
        PClassInfoW wide;
        ASSERT_EQ (factory->getClassInfo (index, &basic), kResultOk);
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);

        EXPECT_EQ (field (info.category), expected.category);
        EXPECT_EQ (field (info.name), "Snarlix");
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (field (info.subCategories), "Fx");
        EXPECT_EQ (field (info.vendor), "Quorvella");
        EXPECT_EQ (field (info.version), SNARLIX_VERSION_STRING);
        EXPECT_EQ (field (info.sdkVersion), "VST 3.7.2");

        EXPECT_EQ (wordsOf (info.cid), expected.words);
        const auto& bytes = COM_COMPATIBLE ? expected.bytesOnWindows : expected.bytesElsewhere;
        EXPECT_EQ (std::memcmp (info.cid, bytes.data(), sizeof (TUID)), 0);

        // The older records must agree with the extended one.
        EXPECT_EQ (std::memcmp (basic.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_EQ (basic.cardinality, info.cardinality);
        EXPECT_EQ (field (basic.category), field (info.category));
        EXPECT_EQ (field (basic.name), field (info.name));

        EXPECT_EQ (std::memcmp (wide.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_EQ (wide.cardinality, info.cardinality);
        EXPECT_EQ (field (wide.category), field (info.category));
        EXPECT_EQ (field (wide.name), "Snarlix");
        EXPECT_EQ (wide.classFlags, 0u);
        EXPECT_EQ (field (wide.subCategories), "Fx");
        EXPECT_EQ (field (wide.vendor), "Quorvella");
        EXPECT_EQ (field (wide.version), SNARLIX_VERSION_STRING);
        EXPECT_EQ (field (wide.sdkVersion), "VST 3.7.2");
    }
}

// A host may ask for any index. One that names no class is refused, as a
// missing record is, and nothing is read from beyond the factory's list.
TEST (Vst3Module, ClassInformationOutsideTheClassesIsRefused)
{
    Vst3Module module;
    ASSERT_NE (module.getFactory, nullptr);
    Ref<IPluginFactory> factory { module.getFactory() };
    ASSERT_NE (factory.ptr, nullptr);
    auto factory2 = query<IPluginFactory2> (factory.ptr, IPluginFactory2_iid);
    auto factory3 = query<IPluginFactory3> (factory.ptr, IPluginFactory3_iid);
    ASSERT_NE (factory2.ptr, nullptr);
    ASSERT_NE (factory3.ptr, nullptr);

    PClassInfo basic;
    PClassInfo2 info;
    PClassInfoW wide;
    const struct
    {
        const char* name;
        std::function<tresult (int32)> ask;
    } calls[] = {
        { "getClassInfo", [&] (int32 index)
          { return factory->getClassInfo (index, &basic); } },
        { "getClassInfo2", [&] (int32 index)
          { return factory2->getClassInfo2 (index, &info); } },
        { "getClassInfoUnicode", [&] (int32 index)
          { return factory3->getClassInfoUnicode (index, &wide); } },
    };

    const int32 count = factory->countClasses();
    ASSERT_GT (count, 0);
    const int32 indices[] = { count, count + 1, -1, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min() };

    for (const auto index : indices)
        for (const auto& call : calls)
        {
            SCOPED_TRACE (std::string (call.name) + " (" + std::to_string (index) + ")");
            EXPECT_EQ (call.ask (index), kInvalidArgument);
        }
}

#if SNARLIX_FATAL_ASSERTIONS
// The sanitizer legs (scripts/sanitize.sh) count on a failed JUCE assertion
// ending the process it fails in, in a loaded plug-in as much as in the
// test program; were the hook lost, say by a JUCE that names it otherwise,
// every assertion would pass unnoticed again. A null record for the class
// information is a host's fault that JUCE's factory asserts on.
TEST (FatalAssertionsDeathTest, AFailedAssertionEndsTheTestAndTheLoadedPlugin)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH ({ const juce::Identifier empty { juce::String() }; },
                  "JUCE Assertion failure in juce_Identifier.cpp");
    EXPECT_DEATH ({
        Vst3Module module;
        Ref<IPluginFactory> factory { module.getFactory() };
        (void) factory->getClassInfo (0, nullptr);
    },
                  "JUCE Assertion failure in juce_VST3_Wrapper.cpp");
}
#endif
