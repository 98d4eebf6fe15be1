#pragma once

#include <cstdint>
#include <string>

#include "cli/exit_code.h"
#include "cli/instrument_session.h"

namespace kt17::cli {

// How kt17ctl tells an update's end: its JSON key, its exit code and its
// Russian sentence (the window's own text where the window has one).
// The keys are the service record's: the outcome, and for one broken off
// its reason (write_bits_not_set, interrupted, exchange_failed; empty when
// there is none).
std::string OutcomeKey(const UpdateResult& result);
std::string ReasonKey(const UpdateResult& result);
ExitCode OutcomeExitCode(const UpdateResult& result);
std::string OutcomeMessage(const UpdateResult& result);
// A few words of the same, for a progress line.
std::string OutcomeBrief(const UpdateResult& result);

// A block's address as the messages and JSON show it: 0x followed by five
// upper-case hexadecimal digits.
std::string BlockAddressText(std::int32_t address);

// 6656: the blocks of a whole update.
int BlocksPerUpdate();

}  // namespace kt17::cli
