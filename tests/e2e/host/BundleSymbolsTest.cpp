// What the built bundle offers a host's dynamic linker: its three entry points and nothing else.
// A template instance or a static of ours left visible would bind to (or be bound by) the host's
// own copy of the same name, and two copies of a library's internals then share one object.

#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tessaron::test
{
namespace
{

struct DynamicSymbol
{
    std::string name;
    int binding = 0;
    int type = 0;
    int visibility = 0;
};

juce::File bundle_binary()
{
    return built_bundle().getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile ("Tessaron.so");
}

bool read_at (juce::FileInputStream& in, juce::int64 offset, void* destination, size_t size)
{
    return in.setPosition (offset) && in.read (destination, (int) size) == (int) size;
}

/** The symbols the file defines in its dynamic symbol table (what the dynamic linker can bind
    others to); fails the test when the file is no 64-bit ELF object with such a table. */
std::vector<DynamicSymbol> defined_dynamic_symbols (const juce::File& file)
{
    std::vector<DynamicSymbol> symbols;
    juce::FileInputStream in (file);
    EXPECT_TRUE (in.openedOk()) << file.getFullPathName();
    if (! in.openedOk())
        return symbols;

    Elf64_Ehdr header {};
    if (! read_at (in, 0, &header, sizeof header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
    {
        ADD_FAILURE() << "not a 64-bit ELF object: " << file.getFullPathName();
        return symbols;
    }

    std::vector<Elf64_Shdr> sections (header.e_shnum);
    if (! read_at (in, (juce::int64) header.e_shoff, sections.data(), sections.size() * sizeof (Elf64_Shdr)))
    {
        ADD_FAILURE() << "unreadable section table";
        return symbols;
    }

    const auto dynsym = std::find_if (sections.begin(), sections.end(),
                                      [] (const Elf64_Shdr& s) { return s.sh_type == SHT_DYNSYM; });
    if (dynsym == sections.end() || dynsym->sh_link >= sections.size() || dynsym->sh_entsize != sizeof (Elf64_Sym))
    {
        ADD_FAILURE() << "no dynamic symbol table";
        return symbols;
    }

    const auto& strtab = sections[dynsym->sh_link];
    std::vector<char> names (strtab.sh_size + 1, 0);
    std::vector<Elf64_Sym> table (dynsym->sh_size / sizeof (Elf64_Sym));
    if (! read_at (in, (juce::int64) strtab.sh_offset, names.data(), strtab.sh_size)
        || ! read_at (in, (juce::int64) dynsym->sh_offset, table.data(), table.size() * sizeof (Elf64_Sym)))
    {
        ADD_FAILURE() << "unreadable dynamic symbols";
        return symbols;
    }

    for (const auto& s : table)
    {
        if (s.st_shndx == SHN_UNDEF || s.st_name >= strtab.sh_size)
            continue;
        const int binding = ELF64_ST_BIND (s.st_info);
        if (binding == STB_LOCAL)
            continue;
        symbols.push_back (
            { std::string (names.data() + s.st_name), binding, ELF64_ST_TYPE (s.st_info), ELF64_ST_VISIBILITY (s.st_other) });
    }
    return symbols;
}

TEST (BundleSymbols, TheBundleExportsItsThreeEntryPointsAndNothingElse)
{
    const auto symbols = defined_dynamic_symbols (bundle_binary());

    std::vector<std::string> exported;
    for (const auto& s : symbols)
        if (s.visibility == STV_DEFAULT || s.visibility == STV_PROTECTED)
            exported.push_back (s.name);
    std::sort (exported.begin(), exported.end());

    std::string listing;
    for (size_t i = 0; i < exported.size() && i < 40; ++i)
        listing += "\n  " + exported[i];

    const std::vector<std::string> entry_points { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ (exported, entry_points) << exported.size() << " exported, among them:" << listing;

    // The entry points are plain global functions: none weak or unique, which a host's own
    // definition of the same name could take over or share.
    for (const auto& s : symbols)
    {
        if (std::find (entry_points.begin(), entry_points.end(), s.name) == entry_points.end())
            continue;
        EXPECT_EQ (s.binding, STB_GLOBAL) << s.name;
        EXPECT_EQ (s.type, STT_FUNC) << s.name;
    }
}

} // namespace
} // namespace tessaron::test
