#include "ui/win/clipboard.h"

#include <cstring>

namespace kt17 {
namespace {

// Open for as long as it lives.
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;

    explicit operator bool() const { return open_; }

private:
    bool open_;
};

// Global memory ours until the clipboard takes it over.
class MovableMemory {
public:
    explicit MovableMemory(SIZE_T bytes) : memory_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
    ~MovableMemory() {
        if (memory_ != nullptr) GlobalFree(memory_);
    }
    MovableMemory(const MovableMemory&) = delete;
    MovableMemory& operator=(const MovableMemory&) = delete;

    HGLOBAL get() const { return memory_; }
    void handedOver() { memory_ = nullptr; }

private:
    HGLOBAL memory_;
};

}  // namespace

bool PutTextOnClipboard(HWND owner, std::wstring_view text) {
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    MovableMemory memory(bytes);
    if (memory.get() == nullptr) return false;
    auto* chars = static_cast<wchar_t*>(GlobalLock(memory.get()));
    if (chars == nullptr) return false;
    std::memcpy(chars, text.data(), text.size() * sizeof(wchar_t));
    chars[text.size()] = L'\0';
    GlobalUnlock(memory.get());

    // Several tries: another program may hold the clipboard for a moment.
    // A quarter of a second at most, so the window never looks hung.
    for (int attempt = 0; attempt < 25; ++attempt) {
        const OpenedClipboard clipboard(owner);
        if (!clipboard) {
            Sleep(10);
            continue;
        }
        if (EmptyClipboard() == FALSE) return false;
        if (SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) return false;
        memory.handedOver();  // the system's now
        return true;
    }
    return false;
}

}  // namespace kt17
