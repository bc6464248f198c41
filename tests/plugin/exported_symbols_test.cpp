// Both deliverables carry Rubber Band inside them and export its C interface
// and the RubberBandStretcher methods; nothing else of ours or of JUCE leaks
// into the plug-in's dynamic symbol table. Read straight from the ELF files.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
// An ELF file is read whole into memory, its section headers are walked, and the names from its
// dynamic symbol and dynamic sections end up in this struct. The first two tests compare those
// names with the functions found in the Rubber Band C header and with fixed lists of mangled names
// and entry points. The last test asks the dynamic loader itself instead of the parsed table.
struct DynamicTable
{
    // Stays false when parsing stops early, even if some names were already collected, so tests
    // assert it before using the sets.
    bool valid = false;
    std::set<std::string> defined; // dynamic symbols defined in the file
    std::vector<std::string> needed; // DT_NEEDED entries
};

std::vector<char> readFile (const char* path)
{
    // Opened at the end so that tellg gives the file's size.
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        return {};
    std::vector<char> bytes ((size_t) in.tellg());
    in.seekg (0);
    in.read (bytes.data(), (std::streamsize) bytes.size());
    // A short read yields an empty vector, the same result as a file that cannot be opened.
    if (! in)
        bytes.clear();
    return bytes;
}

// Whether count items of type T lie within the bytes from offset on. Dividing the remaining space
// avoids a count * sizeof product that could overflow: with 100 bytes, offset 40 and 24-byte
// symbols, 60 / 24 gives 2, so a count of 3 is refused.
template <typename T>
bool fits (const std::vector<char>& bytes, uint64_t offset, uint64_t count = 1)
{
    return offset <= bytes.size() && count <= (bytes.size() - offset) / sizeof (T);
}

// Gives an empty string for an index outside the table; a name with no terminator ends where the
// table ends.
std::string stringAt (const std::vector<char>& bytes, const Elf64_Shdr& strtab, uint64_t index)
{
    if (index >= strtab.sh_size || strtab.sh_offset + strtab.sh_size > bytes.size())
        return {};
    const char* begin = bytes.data() + strtab.sh_offset + index;
    return std::string (begin, strnlen (begin, strtab.sh_size - index));
}

DynamicTable readDynamicTable (const char* path)
{
    DynamicTable table;
    const auto bytes = readFile (path);
    if (! fits<Elf64_Ehdr> (bytes, 0))
        return table;

    Elf64_Ehdr header;
    // Copied out rather than cast, since a char buffer at a file offset need not be aligned for
    // the ELF structs.
    std::memcpy (&header, bytes.data(), sizeof header);
    // The entry size must match the struct because the section headers are copied below as one
    // array.
    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof (Elf64_Shdr) || ! fits<Elf64_Shdr> (bytes, header.e_shoff, header.e_shnum))
        return table;

    std::vector<Elf64_Shdr> sections (header.e_shnum);
    std::memcpy (sections.data(), bytes.data() + header.e_shoff, header.e_shnum * sizeof (Elf64_Shdr));

    for (const auto& s : sections)
    {
        // For both section types sh_link is the index of the string table that holds their names.
        if ((s.sh_type != SHT_DYNSYM && s.sh_type != SHT_DYNAMIC) || s.sh_link >= sections.size())
            continue;
        const auto& strtab = sections[s.sh_link];

        if (s.sh_type == SHT_DYNSYM)
        {
            const auto count = s.sh_size / sizeof (Elf64_Sym);
            if (! fits<Elf64_Sym> (bytes, s.sh_offset, count))
                return table;
            for (uint64_t i = 0; i < count; ++i)
            {
                Elf64_Sym sym;
                std::memcpy (&sym, bytes.data() + s.sh_offset + i * sizeof sym, sizeof sym);
                // Undefined symbols are imports, so a function merely taken from a shared library
                // does not count as exported.
                if (sym.st_shndx != SHN_UNDEF && sym.st_name != 0)
                    table.defined.insert (stringAt (bytes, strtab, sym.st_name));
            }
        }
        else
        {
            const auto count = s.sh_size / sizeof (Elf64_Dyn);
            if (! fits<Elf64_Dyn> (bytes, s.sh_offset, count))
                return table;
            for (uint64_t i = 0; i < count; ++i)
            {
                Elf64_Dyn entry;
                std::memcpy (&entry, bytes.data() + s.sh_offset + i * sizeof entry, sizeof entry);
                if (entry.d_tag == DT_NEEDED)
                    table.needed.push_back (stringAt (bytes, strtab, entry.d_un.d_val));
            }
        }
    }
    table.valid = ! table.defined.empty();
    return table;
}

// Every function the Rubber Band C header declares.
std::set<std::string> rubberBandCFunctions()
{
    const auto text = readFile (SORVANE_RUBBERBAND_C_HEADER);
    const std::string header (text.begin(), text.end());
    // Matches a name followed by an opening bracket, with or without space between; group 1 is the
    // name alone, and the set folds repeats.
    const std::regex declaration (R"((rubberband_[A-Za-z0-9_]+)\s*\()");
    std::set<std::string> names;
    for (std::sregex_iterator it (header.begin(), header.end(), declaration), end; it != end; ++it)
        names.insert ((*it)[1]);
    return names;
}

// rfind with position 0 matches only at the start of the name. In the mangled forms 10 and 19 are
// the lengths of the two identifiers that follow, and the K marks const methods.
bool isRubberBandExport (const std::string& name)
{
    return name.rfind ("rubberband_", 0) == 0 || name.rfind ("_ZN10RubberBand19RubberBandStretcher", 0) == 0
           || name.rfind ("_ZNK10RubberBand19RubberBandStretcher", 0) == 0;
}

struct Deliverable
{
    const char* what;
    const char* path;
};

const Deliverable deliverables[] {
    { "VST3 plug-in", SORVANE_VST3_BINARY },
    { "standalone program", SORVANE_STANDALONE_BINARY },
};
} // namespace

TEST (ExportedSymbols, BothDeliverablesExportTheRubberBandInterface)
{
    const auto cFunctions = rubberBandCFunctions();
    // Without this, a header that yielded no names would let the loop over them pass having
    // checked nothing.
    ASSERT_GT (cFunctions.size(), 20u);
    ASSERT_TRUE (cFunctions.count ("rubberband_new"));

    // A few stretcher methods the C++ interface cannot do without.
    const char* const stretcherMethods[] {
        "_ZN10RubberBand19RubberBandStretcherC1Emmidd",         // constructor
        "_ZN10RubberBand19RubberBandStretcherD1Ev",             // destructor
        "_ZN10RubberBand19RubberBandStretcher7processEPKPKfmb", // process
        "_ZNK10RubberBand19RubberBandStretcher8retrieveEPKPfm", // retrieve
        "_ZN10RubberBand19RubberBandStretcher12setTimeRatioEd", // setTimeRatio
    };

    for (const auto& d : deliverables)
    {
        SCOPED_TRACE (d.what);
        const auto table = readDynamicTable (d.path);
        ASSERT_TRUE (table.valid) << d.path;

        for (const auto& name : cFunctions)
            EXPECT_TRUE (table.defined.count (name)) << name;
        // Mangled names include parameter types: Emmidd means two unsigned longs, an int and two
        // doubles, so a changed signature fails here too.
        for (auto* name : stretcherMethods)
            EXPECT_TRUE (table.defined.count (name)) << name;

        // Linked in whole, not loaded from the system's shared library.
        for (const auto& lib : table.needed)
            EXPECT_EQ (lib.find ("rubberband"), std::string::npos) << lib;
    }
}

TEST (ExportedSymbols, PluginExportsNothingButEntryPointsAndRubberBand)
{
    const auto table = readDynamicTable (SORVANE_VST3_BINARY);
    ASSERT_TRUE (table.valid);

    for (auto* entry : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_TRUE (table.defined.count (entry)) << entry;

    // The reverse check: any defined name outside the three entry points and the Rubber Band
    // prefixes fails.
    for (const auto& name : table.defined)
        if (name != "GetPluginFactory" && name != "ModuleEntry" && name != "ModuleExit")
            EXPECT_TRUE (isRubberBandExport (name)) << "unexpected export " << name;
}

TEST (ExportedSymbols, PluginResolvesRubberBandNewAtRunTime)
{
    // RTLD_NOW resolves every function reference at load, so a missing one fails here and not at a
    // later call.
    void* module = dlopen (SORVANE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    EXPECT_NE (dlsym (module, "rubberband_new"), nullptr);
    EXPECT_NE (dlsym (module, "GetPluginFactory"), nullptr);
    dlclose (module);
}
