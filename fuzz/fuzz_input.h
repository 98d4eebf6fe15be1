#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/protocol/garbage_exchange.h"

namespace kt17::fuzz {

// The fuzzer's input as a source of choices. Once it runs dry every choice
// is the lowest, so every input ends in a finite, quiet run.
inline test::Pick pickFrom(FuzzedDataProvider& input) {
    return [&input](int low, int high) { return input.ConsumeIntegralInRange<int>(low, high); };
}

// A broken property: said on stderr, then the run ends as a crash, so the
// fuzzer keeps the input that did it.
[[noreturn]] inline void brokenProperty(const std::string& what) {
    std::fprintf(stderr, "property broken:\n%s\n", what.c_str());
    std::abort();
}

inline void requireNone(const std::vector<std::string>& wrong, const std::string& context) {
    if (wrong.empty()) return;
    std::string all = context + "\n";
    for (const std::string& line : wrong) all += "  " + line + "\n";
    brokenProperty(all);
}

}  // namespace kt17::fuzz
