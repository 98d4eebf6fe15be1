// Preloaded into the wine processes of the rig, ahead of umockdev's library:
// every open gets O_NOCTTY. The emulated hidraw nodes are pseudo-terminals,
// and winedevice.exe, a session leader without a terminal, would otherwise
// take the first node it opens as its controlling terminal and be killed by
// the hang-up when that device is unplugged.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>

namespace {

template <typename Open>
Open Next(const char* name) {
    return reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
}

// The mode argument is there only when the flags create a file.
mode_t ModeOf(int flags, va_list& arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

#define KT17_WRAP_OPEN(name)                                                       \
    extern "C" int name(const char* path, int flags, ...) {                         \
        using Open = int (*)(const char*, int, ...);                                \
        static const Open next = Next<Open>(#name);                                 \
        va_list arguments;                                                          \
        va_start(arguments, flags);                                                 \
        const mode_t mode = ModeOf(flags, arguments);                               \
        va_end(arguments);                                                          \
        return next(path, flags | O_NOCTTY, mode);                                  \
    }

#define KT17_WRAP_OPENAT(name)                                                     \
    extern "C" int name(int directory, const char* path, int flags, ...) {          \
        using Open = int (*)(int, const char*, int, ...);                           \
        static const Open next = Next<Open>(#name);                                 \
        va_list arguments;                                                          \
        va_start(arguments, flags);                                                 \
        const mode_t mode = ModeOf(flags, arguments);                               \
        va_end(arguments);                                                          \
        return next(directory, path, flags | O_NOCTTY, mode);                       \
    }

KT17_WRAP_OPEN(open)
KT17_WRAP_OPEN(open64)
KT17_WRAP_OPENAT(openat)
KT17_WRAP_OPENAT(openat64)

// The fortified entry points take no mode.
extern "C" int __open_2(const char* path, int flags) {
    static const auto next = Next<int (*)(const char*, int)>("__open_2");
    return next(path, flags | O_NOCTTY);
}
extern "C" int __open64_2(const char* path, int flags) {
    static const auto next = Next<int (*)(const char*, int)>("__open64_2");
    return next(path, flags | O_NOCTTY);
}
