// The VST3 module seen at the level of the SDK's C++ interfaces, below JUCE's
// hosting: entry points, the factory's vendor, the two classes (audio
// component and edit controller) with their names, subcategories, versions
// and class IDs, and the controller's answers to a host's MIDI-controller
// questions.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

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
        EXPECT_STREQ (c.version, "2.0.1");
        EXPECT_STREQ (c.sdkVersion, "VST 3.7.2");
        EXPECT_EQ (std::string (c.cid, c.cid + 16), expected[i].cid);
    }

    factory2->release();
    factory->release();
}

// A host asks which parameter stands for a MIDI controller; the wrapper
// emulates every controller of every channel with a parameter. Questions
// about a channel or controller number outside that table (a host's, or the
// format validator's, which asks up to its own, larger controller count) are
// refused without reading outside the table; those inside it still name the
// parameter "MIDI CC channel|controller".
TEST_F (Vst3Module, MidiControllerQuestionsOutsideTheTableAreRefused)
{
    using namespace Steinberg;
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    const std::string componentId = classId (0xabcdef01, 0x9182faeb);
    const std::string controllerId = classId (0xabcdef01, 0x1234abcd);

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (factory->createInstance (componentId.data(), Vst::IComponent::iid, reinterpret_cast<void**> (&component)),
               kResultOk);
    ASSERT_EQ (factory->createInstance (controllerId.data(), Vst::IEditController::iid,
                                        reinterpret_cast<void**> (&controller)),
               kResultOk);
    ASSERT_EQ (component->initialize (nullptr), kResultTrue);
    ASSERT_EQ (controller->initialize (nullptr), kResultTrue);

    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint)), kResultOk);
    ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint)), kResultOk);
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    Vst::IMidiMapping* mapping = nullptr;
    ASSERT_EQ (controller->queryInterface (Vst::IMidiMapping::iid, reinterpret_cast<void**> (&mapping)), kResultOk);

    auto titleOf = [controller] (Vst::ParamID id) -> std::string {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk && info.id == id)
            {
                std::string title;
                for (const auto* c = info.title; *c != 0; ++c)
                    title.push_back (static_cast<char> (*c));
                return title;
            }
        }
        return "(no such parameter)";
    };

    struct Question
    {
        int16 channel;
        Vst::CtrlNumber controllerNumber;
        const char* parameter; // null: refused
    };
    const Question questions[] {
        { 0, 0, "MIDI CC 0|0" },
        { 0, 7, "MIDI CC 0|7" },
        { 15, 129, "MIDI CC 15|129" },
        { 15, 130, nullptr },
        { 0, 130, nullptr },
        { 0, 131, nullptr },
        { 0, 32767, nullptr },
        { 0, -1, nullptr },
        { 16, 0, nullptr },
        { -1, 0, nullptr },
        { 32767, 32767, nullptr },
    };
    for (const auto& q : questions)
    {
        SCOPED_TRACE (testing::Message() << "channel " << q.channel << ", controller " << q.controllerNumber);
        Vst::ParamID id = 0xdeadbeef;
        const tresult answer = mapping->getMidiControllerAssignment (0, q.channel, q.controllerNumber, id);
        if (q.parameter == nullptr)
        {
            EXPECT_EQ (answer, kResultFalse);
        }
        else
        {
            ASSERT_EQ (answer, kResultTrue);
            EXPECT_EQ (titleOf (id), q.parameter);
        }
    }

    mapping->release();
    controllerPoint->disconnect (componentPoint);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->release();
    componentPoint->release();
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
    factory->release();
}
