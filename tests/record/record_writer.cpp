// Appends start records to a record directory, one after another, and says
// "ok N" on its standard output once append N has returned, so that whoever
// kills it knows which records it must find.
//   kt17_record_writer DIRECTORY NAME COUNT [PAUSE_MS]    (COUNT 0: until killed)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "record/history_file.h"
#include "record/record_json.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: kt17_record_writer DIRECTORY NAME COUNT [PAUSE_MS]\n", stderr);
        return 2;
    }
    const kt17::HistoryFile file(argv[1]);
    const std::string name = argv[2];
    const long count = std::atol(argv[3]);
    const auto pause = std::chrono::milliseconds(argc > 4 ? std::atol(argv[4]) : 0);

    kt17::UpdateRecord record;
    record.time = *kt17::ParseUtcTime("2026-12-21T10:00:00Z");
    record.program = "writer";
    record.serial = name;
    // Long enough that a line is more than one small write could hold.
    record.firmwareVersion = std::string(700, 'v');
    for (long n = 0; count == 0 || n < count; ++n) {
        record.attempt = name + "-" + std::to_string(n);
        const kt17::HistoryStatus status = file.append(kt17::EncodeRecord(record), std::chrono::seconds(30));
        if (!status.ok()) {
            std::printf("fail %ld %s\n", n, status.text().c_str());
            return 1;
        }
        std::printf("ok %ld\n", n);
        std::fflush(stdout);
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return 0;
}
