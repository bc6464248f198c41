#include "SpecialFolders.h"

namespace SpecialFolders
{
juce::File documents()
{
    // Many desktops never create ~/Documents; a dialog that starts in a
    // folder that is not there opens somewhere arbitrary, so start at home.
    const auto docs = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (docs.isDirectory())
        return docs;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File userApplicationData()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File commonApplicationData()
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}
} // namespace SpecialFolders
