// Linked into a second build of the data file tests, so that their whole table runs on the path
// that file systems without unnamed files (O_TMPFILE) take: every such open is refused here, as
// those file systems refuse it.

#include <cerrno>
#include <cstdarg>

#include <fcntl.h>

extern "C" {
int __real_openat(int folder, const char *path, int flags, ...);

int __wrap_openat(int folder, const char *path, int flags, ...) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    va_list more;
    va_start(more, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(more, int)) : 0;
    va_end(more);
    return __real_openat(folder, path, flags, mode);
}
}
