// bench_record [directory] [rounds]: the service record's costs, measured.
// The directory (a fresh one under the temporary folder when not given) is
// where a record is made and removed again; give one on the disk in question.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "firmware/firmware_image.h"
#include "record/history_reader.h"
#include "record/record_json.h"
#include "record/sha256.h"
#include "record/update_journal.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the samples by value, so sorting leaves the caller's vector in the order measured. The
// percentiles are plain indexes into the sorted runs: 20 runs give index 10 for the median, the
// upper of the two middle values, and index 18 for 90%. At least one sample is required, since an
// empty vector has no element to index.
void Print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %8.3f ms   90%% %8.3f ms   max %8.3f ms   (%zu runs)\n", what, ms[ms.size() / 2],
                ms[ms.size() * 9 / 10], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    // atoi gives 0 for text that is not a number, and max raises that or a negative count to 1, so
    // Print gets at least one sample.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    // The random suffix keeps runs in one base directory apart, and means the removal at the end
    // takes this subdirectory and not the directory the user named.
    const fs::path dir = base / ("kt17-bench-record-" + std::to_string(std::random_device{}()));
    const kt17::HistoryFile file(dir.string());
    std::printf("record in %s\n", file.path().c_str());

    std::vector<double> hash;
    for (int i = 0; i < 20; ++i) {
        const auto t = Clock::now();
        const std::string digest = kt17::Sha256Hex(kt17::FirmwareImage());
        hash.push_back(Ms(Clock::now() - t));
        if (digest.size() != 64) return 1;
    }
    Print("SHA-256 of the image (106496 B)", hash);

    kt17::UpdateJournal journal(file, kt17::kProgramWindow, "bench", kt17::FirmwareImage());
    std::vector<double> starts;
    std::vector<double> ends;
    for (int i = 0; i < rounds; ++i) {
        auto t = Clock::now();
        journal.started({"21436587A9CBED0F10325476", 1, "F1.19"});
        starts.push_back(Ms(Clock::now() - t));
        t = Clock::now();
        journal.ended({kt17::UpdateOutcome::Success, 6656, std::nullopt, kt17::BreakReason::None});
        ends.push_back(Ms(Clock::now() - t));
        // Checked after both samples are taken, so the check's own cost stays out of the figures.
        if (!journal.lastWrite().ok()) {
            std::printf("append failed: %s\n", journal.lastWrite().text().c_str());
            return 1;
        }
    }
    Print("start record (append + flush)", starts);
    Print("end record (append + flush)", ends);

    // A record of ten thousand updates, read back and paired.
    kt17::UpdateRecord sample;
    sample.time = *kt17::ParseUtcTime("2026-12-21T10:00:00Z");
    sample.program = kt17::kProgramWindow;
    sample.imageSha256 = kt17::Sha256Hex(kt17::FirmwareImage());
    sample.serial = "21436587A9CBED0F10325476";
    sample.firmwareVersion = "F1.19";
    // The lines are built in memory, so the timing below covers parsing and pairing but no disk
    // read. Each attempt number occurs in one Start and one End: 20000 lines must pair into 10000
    // attempts, which the loop below checks.
    std::string bytes;
    for (int i = 0; i < 10000; ++i) {
        sample.attempt = std::to_string(i);
        sample.kind = kt17::UpdateRecord::Kind::Start;
        bytes += kt17::EncodeRecord(sample) + "\n";
        sample.kind = kt17::UpdateRecord::Kind::End;
        bytes += kt17::EncodeRecord(sample) + "\n";
    }
    std::vector<double> reads;
    for (int i = 0; i < 5; ++i) {
        const auto t = Clock::now();
        const auto attempts = kt17::PairAttempts(kt17::ParseHistory(bytes).records);
        reads.push_back(Ms(Clock::now() - t));
        if (attempts.size() != 10000) return 1;
    }
    std::printf("(%zu bytes)\n", bytes.size());
    Print("parse and pair 10000 attempts", reads);

    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, so leftovers do not turn
    // a finished measurement into a failure.
    fs::remove_all(dir, ignored);
    return 0;
}
