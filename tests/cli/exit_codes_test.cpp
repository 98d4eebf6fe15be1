// Every exit code of kt17ctl, each from a session over simulated instruments
// that ends that way, with what the instruments were left holding.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cli/exit_code.h"
#include "device/command_set.h"
#include "firmware/firmware_image.h"
#include "tests/cli/cli_bench.h"

namespace kt17::cli::test {
namespace {

// One session as data: setUp prepares a fresh bench, arguments are run on it, and check looks at
// the same bench afterwards. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct ExitRow {
    const char* name;
    std::function<void(CliBench&)> setUp;
    std::vector<std::string> arguments;
    ExitCode code;
    std::string says;  // found in what kt17ctl printed, stdout or stderr
    std::function<void(CliBench&)> check;
};

// Stricter than checking for written blocks, since even a read would show up here. It passes
// trivially on a bench with nothing plugged in. A search by serial number may have to ask the
// instruments, so that row counts written blocks instead.
void NothingReceived(CliBench& bench) {
    for (const auto& plugged : bench.plugged) EXPECT_TRUE(plugged.instrument->received().empty()) << plugged.path;
}

// Both halves are needed: the state cell alone would pass over wrong flash contents, and the flash
// alone would pass an update that was not marked finished.
void FlashedAndValid(const CliBench::Plugged& plugged) {
    EXPECT_TRUE(CliBench::flashEqualsImage(*plugged.instrument)) << plugged.path;
    EXPECT_EQ(plugged.instrument->cell(cellFirmwareState), kFirmwareValid) << plugged.path;
}

// Left as an update that never ended: updatable again, never marked valid.
void LeftUnderWay(const CliBench::Plugged& plugged) {
    EXPECT_EQ(plugged.instrument->cell(cellFirmwareState), kFirmwareUpdating) << plugged.path;
    // Goes through the whole write history, not just the final cell, so a valid mark that was
    // written and then overwritten is caught too.
    for (const auto& [cell, value] : plugged.instrument->cellWrites()) EXPECT_NE(value, kFirmwareValid);
}

const std::vector<ExitRow>& Rows() {
    // Built once, on the first call, and used both for the parameterised tests and for the count
    // in AreDistinct, so a row added here takes part in both.
    static const std::vector<ExitRow> rows = {
        {"Success", [](CliBench& b) { b.plugInstrument(); }, {"update"}, ExitCode::Success,
         R"("outcome":"success")",
         [](CliBench& b) {
             FlashedAndValid(b.plugged[0]);
             // 6656 blocks of 16 bytes make up the 106496 bytes of the image.
             EXPECT_EQ(b.plugged[0].instrument->blocksWritten(), 6656);
         }},
        {"UsageErrorUnknownOption", [](CliBench& b) { b.plugInstrument(); }, {"update", "--frob"},
         ExitCode::UsageError, "неизвестный параметр «--frob»", NothingReceived},
        {"UsageErrorDeviceWithAll", [](CliBench& b) { b.plugInstrument(); }, {"update", "--all", "--device", "x"},
         ExitCode::UsageError, "«--device» и «--all» вместе не указываются", NothingReceived},
        {"UsageErrorSeveralAttachedNoneNamed",
         [](CliBench& b) {
             // Two instruments and neither --device nor --all: the tool asks for a choice and does
             // not pick one itself.
             b.plugInstrument();
             b.plugInstrument();
         },
         {"update"}, ExitCode::UsageError, "Подключено приборов: 2", NothingReceived},
        {"NoInstrumentAttached", [](CliBench&) {}, {"update"}, ExitCode::NoInstrument, "Подключите устройство",
         NothingReceived},
        {"NoInstrumentOfThatSerial", [](CliBench& b) { b.plugInstrument(); },
         {"update", "--device", "00000000000000000000FFFF"}, ExitCode::NoInstrument,
         "Прибор 00000000000000000000FFFF не найден",
         [](CliBench& b) { EXPECT_EQ(b.plugged[0].instrument->blocksWritten(), 0); }},
        {"InstrumentBusy", [](CliBench& b) { b.plugInstrument({.heldElsewhere = true}); }, {"update"},
         ExitCode::InstrumentBusy, "занят другой программой", NothingReceived},
        {"TestImageRefused",
         [](CliBench& b) {
             b.plugInstrument();
             // Set on the finished environment, so the instrument is there and ready and the lock
             // is the only thing that stops the update.
             b.environment.updateLocked = true;
         },
         {"update"}, ExitCode::TestImageRefused, kTestImageRefusal, NothingReceived},
        {"EraseFailed", [](CliBench& b) { b.plugInstrument().instrument->failErase(true); }, {"update"},
         ExitCode::EraseFailed, R"("outcome":"erase_failed")",
         [](CliBench& b) {
             EXPECT_EQ(b.plugged[0].instrument->blocksWritten(), 0);
             EXPECT_TRUE(b.plugged[0].instrument->cellWrites().empty());  // no 0x88 over an unerased flash
         }},
        {"BlockFailedNamesItsAddress",
         [](CliBench& b) {
             // The callback is kept by the instrument it refers to, so it captures a plain
             // reference. A captured shared_ptr would make the instrument own itself and it would
             // not be freed.
             auto& instrument = *b.plugInstrument().instrument;
             instrument.onBlockWritten([&instrument](int blocks) {
                 // A hundred blocks of 16 bytes span 0x640, and the expected address 0x06640 lies
                 // that far above 0x06000: the block named is the one after the hundred that were
                 // written.
                 if (blocks == 100) instrument.answerWrongSum(1);
             });
         },
         {"update"}, ExitCode::BlockFailed, R"("address":"0x06640")",
         [](CliBench& b) {
             EXPECT_EQ(b.plugged[0].instrument->blocksWritten(), 100);
             LeftUnderWay(b.plugged[0]);
         }},
        {"RemovedDuringTheUpdate",
         [](CliBench& b) {
             b.plugInstrument();
             b.plugged[0].instrument->onBlockWritten([&b](int blocks) {
                 // Pulled out from inside the block callback, so the removal lands at a known
                 // block, with the update in full swing.
                 if (blocks == 3000) b.unplug(b.plugged[0]);
             });
         },
         {"update"}, ExitCode::RemovedDuringUpdate, R"("outcome":"removed")",
         [](CliBench& b) {
             EXPECT_EQ(b.plugged[0].instrument->blocksWritten(), 3000);
             LeftUnderWay(b.plugged[0]);
         }},
        {"FinalStateWriteUnconfirmed",
         [](CliBench& b) {
             auto& instrument = *b.plugInstrument().instrument;
             instrument.onBlockWritten([&instrument](int blocks) {
                 // Armed only once the last block is in, so the earlier cell writes of the update
                 // go through. The count is large so that repeated attempts at the final write
                 // fail as well.
                 if (blocks == 6656) instrument.failNextSets(1000);
             });
         },
         {"update"}, ExitCode::FinalWriteUnconfirmed, R"("outcome":"final_write_unconfirmed")",
         [](CliBench& b) {
             EXPECT_EQ(b.plugged[0].instrument->blocksWritten(), 6656);
             // All the blocks are in the flash, yet the instrument still counts as updating: only
             // the confirmed write of the state cell makes the firmware valid.
             LeftUnderWay(b.plugged[0]);
         }},
        {"WriteBitsNotSet", [](CliBench& b) { b.plugInstrument().instrument->optionByte = 0x00; }, {"update"},
         ExitCode::WriteBitsNotSet, R"("outcome":"broken_off","reason":"write_bits_not_set","exit_code":10)",
         [](CliBench& b) { EXPECT_EQ(b.plugged[0].instrument->blocksWritten(), 0); }},
        {"SomeOfAllFailed",
         [](CliBench& b) {
             b.plugInstrument();
             // The healthy instrument goes first and the failing one second; the check below
             // relies on these positions.
             b.plugInstrument().instrument->failErase(true);
         },
         {"update", "--all"}, ExitCode::SomeOfAllFailed, R"("event":"summary","instruments":2,"succeeded":1)",
         [](CliBench& b) {
             FlashedAndValid(b.plugged[0]);
             EXPECT_EQ(b.plugged[1].instrument->blocksWritten(), 0);
         }},
        {"BrokenOffByTheUser",
         [](CliBench& b) {
             b.plugInstrument();
             b.plugged[0].instrument->onBlockWritten([&b](int blocks) {
                 // Raised while block 500 is being handled, which is how a Ctrl-C in the middle of
                 // a block would arrive.
                 if (blocks == 500) b.interrupt.raise();
             });
         },
         {"update"}, ExitCode::BrokenOff, R"("outcome":"broken_off","reason":"interrupted","exit_code":130)",
         [](CliBench& b) {
             // Stopped at the block boundary: the block under way when the
             // user asked was the last.
             EXPECT_EQ(b.plugged[0].instrument->blocksWritten(), 500);
             LeftUnderWay(b.plugged[0]);
             // And the instrument takes a whole update afterwards.
             b.plugged[0].instrument->onBlockWritten({});
             // A second bench brings an Interrupt that nobody has raised and empty output streams.
             // The instrument is shared, so it arrives with the half-written flash and the
             // updating mark from the broken-off session.
             CliBench again;
             again.plugInstrument(b.plugged[0].instrument);
             EXPECT_EQ(again.run({"update"}), ToInt(ExitCode::Success)) << again.everything();
             FlashedAndValid(again.plugged[0]);
         }},
        {"FailureAnInstrumentThatDoesNotAnswer",
         [](CliBench& b) { b.plugInstrument().instrument->failNextGets(1000000); }, {"status"}, ExitCode::Failure,
         "прибор не отвечает", [](CliBench&) {}},
        {"FailureAnInstrumentThatCannotBeOpened", [](CliBench& b) { b.plugInstrument({.openFails = true}); },
         {"update"}, ExitCode::Failure, "не открывается", NothingReceived},
    };
    return rows;
}

class ExitCodes : public ::testing::TestWithParam<ExitRow> {};

TEST_P(ExitCodes, EachEndHasItsOwnCode) {
    const ExitRow& row = GetParam();
    CliBench bench;
    // The order matters: faults and callbacks have to be in place before the run, and check reads
    // what the run left behind. Callbacks hold references to this bench, which outlives the run.
    row.setUp(bench);
    EXPECT_EQ(bench.run(row.arguments), ToInt(row.code)) << bench.everything();
    // Searches stdout and stderr together, so a row does not tell which of the two carried the
    // text.
    EXPECT_NE(bench.everything().find(row.says), std::string::npos) << bench.everything();
    row.check(bench);
}

INSTANTIATE_TEST_SUITE_P(Kt17ctl, ExitCodes, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<ExitRow>& row) { return std::string(row.param.name); });

// The 17 rows share codes in three places: three usage errors, two missing instruments and two
// general failures, which leaves 13. Should two names of ExitCode get the same number, the count
// would drop to 12. A new code needs a row above and a higher number here.
TEST(ExitCodesAll, AreDistinct) {
    std::vector<int> codes;
    for (const ExitRow& row : Rows()) codes.push_back(ToInt(row.code));
    // std::unique drops only neighbouring duplicates, so the codes are sorted first.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    EXPECT_EQ(codes.size(), 13u);  // every code of ExitCode has a row
}

}  // namespace
}  // namespace kt17::cli::test
