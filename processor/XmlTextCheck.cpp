#include "XmlTextCheck.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>
#include <string_view>

bool XmlTextCheck::isParsable (const char* text, size_t length, Limits limits)
{
    if (text == nullptr || length > static_cast<size_t> (INT_MAX))
        return false;

    // JUCE's XML parser steps over a byte that starts no UTF-8 sequence
    // differently from the way it counts it, and then reads past the text
    // or loops for ever.
    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length)))
        return false;

    const std::string_view view (text, length);

    // The parser, and what is built from its result, recurse once per level
    // of nesting, and so do their destructors: a few hundred kilobytes of
    // nested elements overflow the stack.
    if (std::count (view.begin(), view.end(), '<') > limits.tags)
        return false;

    // Each attribute's name joins JUCE's global pool of identifiers, which
    // keeps its names sorted and never lets one go: tens of thousands of
    // names take long to parse and stay in the host's memory.
    if (std::count (view.begin(), view.end(), '=') > limits.equalSigns)
        return false;

    // It also loops for ever on a processing instruction inside an element
    // followed by text: it skips the instruction as white space, finds
    // text, steps back over the instruction to read the text, and stops at
    // the instruction's "<" again. Only the declaration is let through.
    size_t from = view.find_first_not_of (" \t\r\n");
    if (from != std::string_view::npos && view.compare (from, 2, "<?") == 0)
    {
        const size_t end = view.find ("?>", from + 2);
        if (end == std::string_view::npos)
            return false;
        from = end + 2;
    }
    return from == std::string_view::npos || view.find ("<?", from) == std::string_view::npos;
}
