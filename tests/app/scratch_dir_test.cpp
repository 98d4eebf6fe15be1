/*
 * Runs the shared ScratchDirTest suite on ScratchDir, given as its single row under the name
 * Linux.
 */
#include <gtest/gtest.h>

#include "tests/app/scratch_dir.h"
#include "tests/contract/scratch_dir_contract.h"

namespace kt17::test::contract {
namespace {

INSTANTIATE_TEST_SUITE_P(Shared, ScratchDirTest, ::testing::Values(ScratchRow<ScratchDir>("Linux")),
                         ScratchPlatformName);

}  // namespace
}  // namespace kt17::test::contract
