/*
 * Checks what happens when no tuning master is there: load gives null for a library that can't be
 * opened, while one without the expected symbols loads with null function pointers, and a client
 * built on it falls back to equal temperament.
 */
#include "platform/TuningMaster.h"

#include <gtest/gtest.h>

namespace tessaron::platform
{
namespace
{

TEST (TuningMasterLibrary, AMissingLibraryLoadsNothing)
{
    EXPECT_EQ (TuningMasterLibrary::load ({}), nullptr);
    EXPECT_EQ (TuningMasterLibrary::load ("/nonexistent/folder/libMTS.so"), nullptr);
}

TEST (TuningMasterLibrary, ALibraryWithoutTheEntryPointsCountsAsNoMaster)
{
    // Any shared library of the system that exports none of the master's names.
    const auto api = TuningMasterLibrary::load ("libm.so.6");
    ASSERT_NE (api, nullptr);
    EXPECT_EQ (api->has_master, nullptr);
    EXPECT_EQ (api->get_tuning_table, nullptr);

    TuningClient client (api);
    EXPECT_TRUE (client.library_loaded());
    EXPECT_FALSE (client.has_master());
    EXPECT_FALSE (client.should_filter_note (60, 0));
    // Note 69 is the A above middle C, 440 Hz in standard tuning, so no retuning was applied.
    EXPECT_DOUBLE_EQ (client.note_to_frequency (69, 0), 440.0);
    EXPECT_EQ (client.scale_name(), "12-TET");
}

TEST (TuningMasterLibrary, TheConventionalPlaceIsTheSystemLibraryFolder)
{
    const auto location = TuningMasterLibrary::default_location();
    EXPECT_TRUE (location.isAbsolutePath (location.getFullPathName()));
    EXPECT_EQ (location.getFileName(), "libMTS.so");
}

} // namespace
} // namespace tessaron::platform
