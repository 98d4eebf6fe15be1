/*
 * Runs the shared scratch-folder contract suite against the Win32 ScratchDir, as one parameter row
 * labelled Win32.
 */
#include <gtest/gtest.h>

#include "tests/contract/scratch_dir_contract.h"
#include "tests/win/app/scratch_dir_win.h"

namespace kt17::test::contract {
namespace {

INSTANTIATE_TEST_SUITE_P(Shared, ScratchDirTest, ::testing::Values(ScratchRow<ScratchDir>("Win32")),
                         ScratchPlatformName);

}  // namespace
}  // namespace kt17::test::contract
