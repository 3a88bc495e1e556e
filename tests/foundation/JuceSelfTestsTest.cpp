/*
 * Runs the self-tests that register themselves with the framework as cases of this test program.
 * The first case picks them from the global list, runs them and turns each failed result into a
 * test failure. The second checks the list by name, since the first cannot notice a test that
 * never registered.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// Every self-test the system registers with the framework runs here; any failure fails the case.
TEST (JuceSelfTests, EveryRegisteredSelfTestPasses)
{
    juce::UnitTestRunner runner;
    // With asserts off a failure is only counted, so the run goes on and the loop below can report
    // all results.
    runner.setAssertOnFailure (false);
    runner.setPassesAreLogged (false);

    // Only tests without a category are taken; the framework's own tests carry one. A new
    // self-test that is given a category would be skipped here.
    juce::Array<juce::UnitTest*> ours;
    for (auto* test : juce::UnitTest::getAllTests())
        if (test->getCategory().isEmpty())
            ours.add (test);

    ASSERT_FALSE (ours.isEmpty()) << "no self-test is registered: the library was not linked whole";

    runner.runTests (ours);

    for (int i = 0; i < runner.getNumResults(); ++i)
    {
        const auto* result = runner.getResult (i);
        EXPECT_EQ (result->failures, 0) << result->unitTestName << " / " << result->subcategoryName << ": "
                                        << result->messages.joinIntoString ("\n");
    }
}

TEST (JuceSelfTests, TheNamedSelfTestsAreRegistered)
{
    juce::StringArray names;
    for (auto* test : juce::UnitTest::getAllTests())
        names.add (test->getName());

    for (const char* expected :
         { "LinkableTest", "WebAddressTest", "to_string_Test", "StringUtilswGetTrailingIntValue",
           "StringUtilswWithTrailingZeroes", "StringUtilsTimeToString", "SerializableTest", "VarConverterTest", "ArrayHelperTest",
           "RingBufferTest", "SortHelperTest", "FileHelperAppendFileExtensionTest", "FileHelperIncStrNumTest",
           "FileHelperSiblingRegexTest", "FileHelperSiblingRegexReplaceTest", "FileHelperSiblingIncCounterTest",
           "FileHelperSiblingBlacklistTest", "FileHelperSiblingCounterOnBlacklistTest" })
        EXPECT_TRUE (names.contains (expected)) << expected;
}
