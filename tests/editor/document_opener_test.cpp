// The desktop opener the help window uses: the program receives the address
// as its one argument, whatever the address holds, in a session of its own,
// and nothing of it stays behind as this process's child, alive or zombie.
#include "DocumentOpener.h"

#include "processor/processor_test_support.h"
#include "support/child_processes.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (DocumentOpener, StartsTheProgramDetachedWithItsArgumentAndLeavesNoChild)
{
    testsupport::TempFolder temp;
    const auto log = temp.file ("opened.txt");
    const auto opener = editortest::writeRecordingOpener (log.getParentDirectory(), log);
    const auto injected = temp.file ("injected");

    const juce::StringArray addresses { "https://obrenta.example/",
                                        "file:///opt/Obrenta/Sorvane/a b/sorvane2_manual.pdf",
                                        "x$(touch '" + injected.getFullPathName() + "')`id`; \"it's\" | cat" };
    for (const auto& address : addresses)
    {
        ASSERT_TRUE (DocumentOpener::launch (opener, address));
        // Its starter has ended and been waited for; the program itself is
        // not this process's child.
        EXPECT_TRUE (editortest::childProcesses().empty());
    }

    juce::StringArray lines;
    ASSERT_TRUE (testsupport::pumpUntil ([&] {
        lines.clear();
        lines.addLines (log.loadFileAsString().trim());
        return lines.size() == addresses.size();
    }, 10000)) << log.loadFileAsString();
    for (int i = 0; i < addresses.size(); ++i)
    {
        EXPECT_EQ (lines[i].upToLastOccurrenceOf ("|", false, false), addresses[i]);
        EXPECT_NE (lines[i].fromLastOccurrenceOf ("|", false, false).getIntValue(), (int) ::getsid (0))
            << "the opener runs in a session of its own";
    }
    EXPECT_FALSE (injected.exists()) << "the address was read as shell text";
    EXPECT_TRUE (editortest::childProcesses().empty());

    EXPECT_FALSE (DocumentOpener::launch (temp.file ("no-such-opener"), "https://obrenta.example/"));
}
