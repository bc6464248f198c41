// Which texts may be handed to JUCE's XML parser: the plug-in's state
// blocks and the XML chunks (iXML, axml) that JUCE's WAV reader parses come
// from outside, and JUCE 7.0.5's parser reads past some texts, loops for
// ever on others and recurses once per level of nesting.
#pragma once

#include <cstddef>

namespace XmlTextCheck
{
// The most "<" and "=" a text may hold: the nesting can be no deeper than
// the number of "<", and there can be no more attributes than "=".
struct Limits
{
    std::ptrdiff_t tags;
    std::ptrdiff_t equalSigns;
};

// True when the text (length bytes, or up to a zero byte) is valid UTF-8,
// holds no processing instruction but an XML declaration at its start, and
// stays within the limits.
bool isParsable (const char* text, size_t length, Limits limits);
} // namespace XmlTextCheck
