#include <string>
#include <utility>

#include "app/single_instance.h"
#include "device/win/kernel_handle.h"
#include "device/win/utf16.h"

namespace kt17 {
namespace {

constexpr DWORD kWaitForOwnerMs = 50;

// The semaphore's one count, held from start-up to exit: destroying the lock
// gives it back before the handle closes.
class SemaphoreInstanceLock final : public InstanceLock {
public:
    explicit SemaphoreInstanceLock(KernelHandle semaphore) : semaphore_(std::move(semaphore)) {}
    ~SemaphoreInstanceLock() override { ::ReleaseSemaphore(semaphore_.get(), 1, nullptr); }
    SemaphoreInstanceLock(const SemaphoreInstanceLock&) = delete;
    SemaphoreInstanceLock& operator=(const SemaphoreInstanceLock&) = delete;

private:
    KernelHandle semaphore_;
};

}  // namespace

std::unique_ptr<InstanceLock> AcquireInstanceLock(const std::string& instanceName) {
    const std::wstring name = Utf16FromUtf8(instanceName);
    if (name.empty()) return nullptr;
    // One count: the right to run from this program file. A semaphore that
    // already exists is opened as it is; anything else of that name fails
    // the call.
    KernelHandle semaphore(::CreateSemaphoreW(nullptr, 1, 1, name.c_str()));
    if (!semaphore) return nullptr;
    if (::WaitForSingleObject(semaphore.get(), kWaitForOwnerMs) != WAIT_OBJECT_0) {
        // A refused copy keeps no handle while it shows its box: a handle
        // would keep the semaphore alive, with its count gone if the owner
        // was killed, and refuse every later start until the box is closed.
        return nullptr;
    }
    return std::make_unique<SemaphoreInstanceLock>(std::move(semaphore));
}

std::string CurrentInstanceName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return {};  // longer than any path can be
        path.resize(path.size() * 2);
    }
    // A semaphore's name may hold no backslash.
    for (wchar_t& unit : path) {
        if (unit == L'\\') unit = L'/';
    }
    return InstanceNameOf(Utf8FromUtf16(path));
}

}  // namespace kt17
