// kt17-uhid-instrument: the simulated instrument as a kernel HID device.
//
//   kt17-uhid-instrument --socket PATH          serves /dev/uhid and commands on PATH
//   kt17-uhid-instrument --socket PATH --serial-end N
//                                               the same, the serial number's last byte N
//                                               (0..255; several instruments in one guest)
//   kt17-uhid-instrument --socket PATH COMMAND  sends one command, prints the answer
//
// Commands are those of InstrumentDaemon (plug, unplug, unplug-at, status,
// dump, quit) and one of the server's own:
//   wait KEY=N SECONDS | wait KEY>=N SECONDS
// answered once that count of status holds (with the status line), or with
// an error when the time has passed first. The client exits 0 when the
// answer is not an error.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>
#include <stdexcept>
#include <string>
#include <system_error>

#include <linux/input.h>

#include "sim/instrument_descriptor.h"
#include "tests/kernel/instrument_daemon.h"

namespace {

using kt17::kernel::InstrumentDaemon;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) throw std::invalid_argument("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

std::string readAll(int fd) {
    std::string text;
    char chunk[512];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return text;
    }
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

int sendCommand(const std::string& path, const std::string& line) {
    const Socket client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = addressOf(path);
    if (::connect(client.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::cerr << "kt17-uhid-instrument: no daemon on " << path << ": " << std::strerror(errno) << "\n";
        return 2;
    }
    writeAll(client.fd(), line + "\n");
    ::shutdown(client.fd(), SHUT_WR);
    std::string answer = readAll(client.fd());
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    std::cout << answer << "\n";
    return answer.rfind("error", 0) == 0 || answer.empty() ? 1 : 0;
}

using Clock = std::chrono::steady_clock;

// A client waiting for a count to reach a value.
struct Waiter {
    std::unique_ptr<Socket> client;
    std::string key;
    bool atLeast = false;
    long long value = 0;
    Clock::time_point deadline;
};

// "KEY=N" or "KEY>=N" with a time in seconds; false when malformed.
bool parseWait(std::istringstream& words, Waiter& waiter) {
    std::string condition;
    double seconds = 0;
    if (!(words >> condition >> seconds) || seconds <= 0) return false;
    const auto equals = condition.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    waiter.atLeast = condition[equals - 1] == '>';
    waiter.key = condition.substr(0, waiter.atLeast ? equals - 1 : equals);
    try {
        waiter.value = std::stoll(condition.substr(equals + 1));
    } catch (const std::exception&) {
        return false;
    }
    waiter.deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    return true;
}

class Server {
public:
    explicit Server(InstrumentDaemon& daemon) : daemon_(daemon) {}

    // One command per connection: a line in, a line out (for a wait, once
    // it is decided).
    void accept(int listener) {
        auto client = std::make_unique<Socket>(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        const timeval limit{2, 0};
        ::setsockopt(client->fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string line = readAll(client->fd());
        if (const auto end = line.find('\n'); end != std::string::npos) line.resize(end);
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb != "wait") {
            writeAll(client->fd(), daemon_.command(line) + "\n");
            return;
        }
        Waiter waiter;
        if (!parseWait(words, waiter) || !daemon_.count(waiter.key)) {
            writeAll(client->fd(), "error: wait KEY=N SECONDS or wait KEY>=N SECONDS, KEY a count of status\n");
            return;
        }
        waiter.client = std::move(client);
        waiters_.push_back(std::move(waiter));
        settleWaiters();
    }

    // Answers the waiters whose condition holds or whose time has passed.
    void settleWaiters() {
        const auto now = Clock::now();
        for (auto waiter = waiters_.begin(); waiter != waiters_.end();) {
            const long long count = daemon_.count(waiter->key).value_or(0);
            const bool holds = waiter->atLeast ? count >= waiter->value : count == waiter->value;
            if (!holds && now < waiter->deadline) {
                ++waiter;
                continue;
            }
            writeAll(waiter->client->fd(), (holds ? "ok " : "error: timeout; ") + daemon_.command("status") + "\n");
            waiter = waiters_.erase(waiter);
        }
    }

    // Milliseconds until the next waiter's deadline, -1 for none.
    int pollTimeout() const {
        if (waiters_.empty()) return -1;
        auto next = waiters_.front().deadline;
        for (const Waiter& waiter : waiters_) next = std::min(next, waiter.deadline);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
    }

private:
    InstrumentDaemon& daemon_;
    std::vector<Waiter> waiters_;
};

int serve(const std::string& path, std::optional<std::uint8_t> lastSerialByte) {
    std::signal(SIGPIPE, SIG_IGN);
    InstrumentDaemon daemon({.name = "Kviron KT-17",
                             .phys = "usb-uhid/input0",
                             .uniq = "000000000017",
                             .bus = BUS_USB,
                             .vendor = 0xFF4D,
                             .product = 0xF524,
                             .version = 0x0119,
                             .reportDescriptor = kt17::sim::InstrumentReportDescriptor()});
    if (lastSerialByte) daemon.setLastSerialByte(*lastSerialByte);
    const Socket listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ::unlink(path.c_str());
    const sockaddr_un address = addressOf(path);
    if (::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd(), 8) != 0) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    Server server(daemon);
    while (!daemon.quitRequested()) {
        pollfd watched[2] = {{daemon.uhidFd(), POLLIN, 0}, {listener.fd(), POLLIN, 0}};
        if (::poll(watched, 2, server.pollTimeout()) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        // The kernel first: a transfer in flight waits on us.
        if (watched[0].revents != 0) daemon.serveKernel();
        if (watched[1].revents != 0) server.accept(listener.fd());
        server.settleWaiters();
    }
    ::unlink(path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--socket") {
        std::cerr << "usage: kt17-uhid-instrument --socket PATH [--serial-end N | COMMAND...]\n";
        return 2;
    }
    const std::string path = argv[2];
    try {
        if (argc == 3) return serve(path, std::nullopt);
        if (argc == 5 && std::string(argv[3]) == "--serial-end") {
            const int value = std::stoi(argv[4]);
            if (value < 0 || value > 255) throw std::invalid_argument("--serial-end takes 0..255");
            return serve(path, static_cast<std::uint8_t>(value));
        }
        std::string line = argv[3];
        for (int i = 4; i < argc; ++i) {
            line += ' ';
            line += argv[i];
        }
        return sendCommand(path, line);
    } catch (const std::exception& error) {
        std::cerr << "kt17-uhid-instrument: " << error.what() << "\n";
        return 2;
    }
}
