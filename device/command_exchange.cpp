#include "device/command_exchange.h"

#include <chrono>
#include <span>
#include <string>

namespace kt17 {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kRetryPause = 10ms;

// Busy presets written into Status before each read of a poll. None of them
// is a code the tool sends, so a read that delivers no status byte reads busy.
constexpr std::uint8_t kFirstReadPreset = 2;
constexpr std::uint8_t kSecondReadPreset = 4;
constexpr std::uint8_t kThirdReadPreset = 3;

constexpr std::uint8_t kBusyLimit = 2;       // a busy answer beyond this many ends the call
constexpr std::uint8_t kMismatchLimit = 4;   // the count at which a mismatch gives up
constexpr std::uint8_t kFinished = 1;

const std::string kReadFailed = "Сбой чтения";
const std::string kProtocolError = "Ошибка протокола ";
const std::string kCommandFailed = "команда ";
const std::string kWriteFailed = "Сбой записи";
const std::string kWriteRetry = "Повтор записи";
const std::string kWriteErrorBox = "Ошибка записи";

}  // namespace

CommandExchange::CommandExchange(ReportBuffers& buffers, LinkState& link, LogSink& log,
                                 Pause& pause, MessageBoxes& boxes)
    : buffers_(buffers), link_(link), log_(log), pause_(pause), boxes_(boxes) {}

// The length a transfer may use, or 0 when the device's length is one the
// buffers cannot carry. A device that reports more than 25 bytes is held as
// failing rather than truncated: cutting its report short would send and
// read frames the instrument never agreed to, while a failed transfer takes
// the exchange's own, bounded failure path.
std::size_t CommandExchange::usableLength(FeaturePort& device) {
    const int length = device.featureReportLength();
    if (length <= 0 || length > static_cast<int>(kReportLength)) return 0;
    return static_cast<std::size_t>(length);
}

bool CommandExchange::setOnce() {
    bool ok = false;
    if (ControlledDevice* device = link_.ActiveDevice) {
        if (const std::size_t length = usableLength(*device); length != 0)
            ok = device->setFeature(std::span<const std::uint8_t>(buffers_.OutReport.data(), length));
    }
    buffers_.LastTransferOk = ok ? 1 : 0;
    if (ok) sent_ = true;
    return ok;
}

bool CommandExchange::getOnce(std::uint8_t preset) {
    buffers_.InReport[report::Status] = preset;
    bool ok = false;
    if (ControlledDevice* device = link_.ActiveDevice) {
        if (const std::size_t length = usableLength(*device); length != 0)
            ok = device->getFeature(std::span<std::uint8_t>(buffers_.InReport.data(), length));
    }
    buffers_.LastTransferOk = ok ? 1 : 0;
    if (ok) answerRead_ = true;
    return ok;
}

void CommandExchange::send(std::uint8_t code) {
    buffers_.OutReport[report::ReportId] = 0;
    buffers_.OutReport[report::Code] = code;
    if (!setOnce()) {
        pause_.pause(kRetryPause);
        // The second try's result is not examined: the reads tell whether the
        // instrument got the command.
        setOnce();
    }
}

bool CommandExchange::poll() {
    if (getOnce(kFirstReadPreset)) return true;
    pause_.pause(kRetryPause);
    if (getOnce(kSecondReadPreset)) return true;
    pause_.pause(kRetryPause);
    const bool third = getOnce(kThirdReadPreset);
    log_.appendLog(kReadFailed);
    return third;
}

bool CommandExchange::echoMatches() {
    buffers_.EchoMismatch = 0;
    for (std::size_t i = 0; i < report::DataLength; ++i) {
        if (buffers_.OutReport[report::Data + i] != buffers_.InReport[report::Data + i])
            buffers_.EchoMismatch = 1;
    }
    return buffers_.EchoMismatch == 0;
}

bool CommandExchange::DeviceCommand(std::uint8_t code, std::uint8_t verify) {
    answerRead_ = false;
    sent_ = false;
    if (link_.ActiveDevice == nullptr) throw NoActiveDevice();
    const std::uint64_t thisCall = ++callsStarted_;

    const std::string codeText = std::to_string(code);
    std::uint8_t attempts = 0;
    auto& status = buffers_.InReport[report::Status];

    for (;;) {
        send(code);
        for (;;) {
            if (!poll()) {
                log_.appendLog(kProtocolError + codeText);
                return false;
            }
            if (status > kFinished) {
                pause_.pause(kRetryPause);
                ++attempts;
                if (attempts > kBusyLimit) {
                    log_.appendLog(kCommandFailed + codeText);
                    return false;
                }
            }
            if (status > kFinished && status != code) continue;
            break;
        }
        if (status == code) status = kFinished;
        if (verify != 1) return true;
        if (echoMatches()) return true;

        log_.appendLog(kWriteFailed);
        log_.appendLog(kWriteRetry);
        ++attempts;
        if (attempts >= kMismatchLimit) {
            // Other handlers may run while the box is open and start exchanges of
            // their own; this call is done with the buffers and the device by now.
            boxes_.show(kWriteErrorBox, "", BoxIcon::None);
            // An exchange run meanwhile has left its own answer in InReport:
            // it must not pass for this call's.
            if (callsStarted_ != thisCall) answerRead_ = false;
            return false;
        }
    }
}

}  // namespace kt17
