#include "BlockFixture.h"
#include "support/BuildPaths.h"

#include "blocks/framework/FxCatalogue.h"

namespace tessaron::test
{
namespace
{

juce::File golden_file()
{
    // The factory set lies in resources/factory of the source tree, the golden files beside this test.
    const auto root = tessaron::test::factory_set_dir().getParentDirectory().getParentDirectory();
    return root.getChildFile ("tests/blocks/golden/fx1-host-params.txt");
}

/** One line per host parameter of "fx1", in registration order: id, a tab, the host name. */
juce::StringArray fx1_lines()
{
    juce::StringArray lines;
    for (const auto& s : test_chain_defs().fx1->param_specs)
        lines.add (s.id + "\t" + s.name);
    return lines;
}

// Hosts and stored projects know the effect strip's parameters by these ids and names; the
// catalogue's 22 types, two instances each, in the order the categories register them.
TEST (Fx1HostParams, EveryIdNameAndPositionIsTheGoldenOne)
{
    const auto file = golden_file();
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    juce::StringArray expected;
    expected.addLines (file.loadFileAsString());
    expected.removeEmptyStrings();

    const auto actual = fx1_lines();
    EXPECT_EQ (actual.size(), expected.size());
    for (int i = 0; i < std::min (actual.size(), expected.size()); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "line " << i + 1;
}

TEST (Fx1HostParams, TheCatalogueHoldsTwentyTwoTypesInItsFiveCategories)
{
    const auto& d = *test_chain_defs().fx1;
    int types = 0;
    juce::StringArray order;
    for (auto* category : fx_categories)
    {
        const auto entries = fx_catalogue_entries (category);
        types += (int) entries.size();
        for (auto& e : entries)
            order.add (e.type_id);
        EXPECT_EQ (d.categories.indexOf (category) >= 0, ! entries.empty()) << category;
    }
    EXPECT_EQ (types, 22);
    EXPECT_EQ (d.factories.size(), (size_t) 44);
    const juce::StringArray utils { "GainBlock", "EQBlock", "MagicEq", "CmprBlk", "LimiterBlock", "OttBlock" };
    for (int i = 0; i < utils.size(); ++i)
        EXPECT_EQ (order[16 + i], utils[i]);
}

} // namespace
} // namespace tessaron::test
