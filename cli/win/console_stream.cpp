/*
 * Gathers the bytes of an ostream in pending_ and passes them to a Windows handle on a newline
 * through overflow, on sync, or at destruction. The constructor settles whether the handle is a
 * console, and writeOut goes by that: UTF-16 with an unfinished last character held back, or the
 * bytes unchanged.
 */
#include "cli/win/console_stream.h"

#include "device/win/utf16.h"

namespace kt17::cli {
namespace {

// How many bytes at the end of text begin a character not yet whole.
std::size_t UnfinishedTail(const std::string& text) {
    // Three bytes back are enough, since a character missing its end has at most three. For text
    // ending in E2 82, 82 is skipped, E2 calls for 3 bytes and only 2 are there, so 2 is returned.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

ConsoleStream::ConsoleStream(DWORD standardHandle) : handle_(::GetStdHandle(standardHandle)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode) != FALSE;
}

ConsoleStream::~ConsoleStream() {
    writeOut();
    if (!pending_.empty()) {
        // The replacement character is whole, so UnfinishedTail gives 0 and the second writeOut
        // lets the held bytes go with it.
        pending_ += "\xEF\xBF\xBD";  // nothing will finish it now
        writeOut();
    }
}

bool ConsoleStream::enableTerminalSequences() {
    DWORD mode = 0;
    if (!console_ || !::GetConsoleMode(handle_, &mode)) return false;
    return ::SetConsoleMode(handle_, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != FALSE;
}

int ConsoleStream::overflow(int c) {
    if (c == traits_type::eof()) return 0;
    pending_.push_back(static_cast<char>(c));
    if (c == '\n') writeOut();
    return c;
}

// Does not look for newlines: text arriving here waits for one of the other triggers.
std::streamsize ConsoleStream::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    return count;
}

int ConsoleStream::sync() {
    writeOut();
    return 0;
}

void ConsoleStream::writeOut() {
    if (pending_.empty() || handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return;
    const std::size_t tail = console_ ? UnfinishedTail(pending_) : 0;
    const std::string whole = pending_.substr(0, pending_.size() - tail);
    pending_.erase(0, whole.size());
    if (whole.empty()) return;
    if (console_) {
        const std::wstring wide = Utf16FromUtf8(whole);
        DWORD written = 0;
        ::WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        DWORD written = 0;
        ::WriteFile(handle_, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
    }
}

}  // namespace kt17::cli
