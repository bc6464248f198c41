// The VST3 module seen at the level of the SDK's C++ interfaces, below JUCE's
// hosting: entry points, the factory's vendor, and the two classes (audio
// component and edit controller) with their names, subcategories, versions
// and class IDs.
#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace
{
using ModuleEntryFn = bool (*) (void*);
using ModuleExitFn = bool (*)();
using GetFactoryFn = Steinberg::IPluginFactory* (*) ();

// Class IDs are JUCE's fixed words followed by the maker code "Obrn" and the
// plug-in code "Sorv", in big-endian byte order.
std::string classId (uint32_t first, uint32_t second)
{
    const uint32_t words[] { first, second, 0x4f62726e /* Obrn */, 0x536f7276 /* Sorv */ };
    std::string bytes;
    for (auto w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((char) ((w >> shift) & 0xff));
    return bytes;
}

class Vst3Module : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handle = dlopen (SORVANE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();
        entry = reinterpret_cast<ModuleEntryFn> (dlsym (handle, "ModuleEntry"));
        exit = reinterpret_cast<ModuleExitFn> (dlsym (handle, "ModuleExit"));
        getFactory = reinterpret_cast<GetFactoryFn> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (entry, nullptr);
        ASSERT_NE (exit, nullptr);
        ASSERT_NE (getFactory, nullptr);
        ASSERT_TRUE (entry (handle));
        entered = true;
    }

    void TearDown() override
    {
        if (entered)
            EXPECT_TRUE (exit());
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    bool entered = false;
    ModuleEntryFn entry = nullptr;
    ModuleExitFn exit = nullptr;
    GetFactoryFn getFactory = nullptr;
};
} // namespace

TEST_F (Vst3Module, FactoryRegistersComponentAndControllerNamedSorvane)
{
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Obrenta");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    struct ExpectedClass
    {
        const char* category;
        std::string cid;
    };
    const ExpectedClass expected[] {
        { "Audio Module Class", classId (0xabcdef01, 0x9182faeb) },
        { "Component Controller Class", classId (0xabcdef01, 0x1234abcd) },
    };

    ASSERT_EQ (factory->countClasses(), 2);
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 c {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        SCOPED_TRACE (c.category);

        EXPECT_STREQ (c.category, expected[i].category);
        EXPECT_STREQ (c.name, "Sorvane");
        EXPECT_STREQ (c.subCategories, "Instrument|Synth");
        EXPECT_STREQ (c.vendor, "Obrenta");
        EXPECT_STREQ (c.version, "1.0.0");
        EXPECT_STREQ (c.sdkVersion, "VST 3.7.2");
        EXPECT_EQ (std::string (c.cid, c.cid + 16), expected[i].cid);
    }

    factory2->release();
    factory->release();
}
