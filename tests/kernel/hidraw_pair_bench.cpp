// kt17-hidraw-pair-bench: the cost of one feature-report set and get pair
// through the kernel's hidraw to the instrument.
//
//   kt17-hidraw-pair-bench /dev/hidrawN [PAIRS]
//
// Each pair sends the battery read and reads its answer, which must carry
// the instrument's battery value and a finished status. Prints one line of
// figures; exits 1 when any pair failed or answered wrongly.

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kReadBattery = 45;
constexpr std::size_t kCodeByte = 24;
constexpr std::uint8_t kBatteryHigh = 3800 >> 8;   // the simulated instrument's battery value
constexpr std::uint8_t kBatteryLow = 3800 & 0xFF;

using Report = std::array<std::uint8_t, 25>;

bool pair(int fd) {
    Report out{};
    out[kCodeByte] = kReadBattery;
    if (::ioctl(fd, HIDIOCSFEATURE(out.size()), out.data()) != static_cast<int>(out.size())) return false;
    Report in{};
    const int got = ::ioctl(fd, HIDIOCGFEATURE(in.size()), in.data());
    return got == static_cast<int>(in.size()) && in[1] == kBatteryHigh && in[2] == kBatteryLow &&
           in[kCodeByte] <= 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kt17-hidraw-pair-bench /dev/hidrawN [PAIRS]\n");
        return 2;
    }
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0 || pairs <= 0) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(pairs));
    int failed = 0;
    for (int i = 0; i < pairs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!pair(fd)) ++failed;
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double share) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(share * static_cast<double>(micros.size())))];
    };
    std::printf("pairs=%d failed=%d median_us=%.0f p99_us=%.0f max_us=%.0f\n", pairs, failed, at(0.5), at(0.99),
                micros.back());
    return failed == 0 ? 0 : 1;
}
