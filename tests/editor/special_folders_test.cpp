// Where the dialogs start and where per-user and all-users files go.
#include "SpecialFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// HOME pointed at a fresh folder for one test, restored afterwards.
class TemporaryHome
{
public:
    // The random Uuid in the name gives each instance a fresh folder, so no Documents left by an
    // earlier run is found there. The old HOME is copied before setenv, which may invalidate the
    // pointer getenv returned.
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("sorvane_home_" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~TemporaryHome()
    {
        ::setenv ("HOME", previous.toRawUTF8(), 1);
        // Recursive, since a test may have created folders inside, as the first one does with
        // Documents.
        folder.deleteRecursively();
    }

    juce::File folder;

private:
    juce::String previous;
};
} // namespace

TEST (SpecialFolders, DocumentsFallsBackToHomeUntilTheFolderExists)
{
    TemporaryHome home;
    EXPECT_EQ (SpecialFolders::documents(), home.folder);
    EXPECT_FALSE (home.folder.getChildFile ("Documents").exists()) << "looking it up must not create it";

    // HOME stays the same for the second lookup, so an answer remembered from the first would fail
    // below.
    ASSERT_TRUE (home.folder.getChildFile ("Documents").createDirectory());
    EXPECT_EQ (SpecialFolders::documents(), home.folder.getChildFile ("Documents"));
}

TEST (SpecialFolders, ApplicationDataFolders)
{
    TemporaryHome home;
    EXPECT_EQ (SpecialFolders::userApplicationData(), home.folder.getChildFile (".config"));
    // This expected path does not depend on the temporary HOME.
    EXPECT_EQ (SpecialFolders::commonApplicationData(), juce::File ("/opt"));
}
