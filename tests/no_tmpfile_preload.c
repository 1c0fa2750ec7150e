/* Loaded with LD_PRELOAD into a process under test: open(2) and openat(2)
 * refuse O_TMPFILE, as on a filesystem without it (NFS, SMB, FUSE), so that
 * every output file is written under its hidden name from the start, and a
 * test can see whether the process removes it when it dies. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int refused(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

static int forward(const char* name, int directory, const char* path, int flags, mode_t mode) {
    if (refused(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const OpenAt real = (OpenAt)dlsym(RTLD_NEXT, name);
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(directory, path, flags, mode);
}

/* The mode argument is there only with O_CREAT or O_TMPFILE. open() is
 * openat() in the working directory. */
#define MODE_OF(flags, mode)                                      \
    do {                                                          \
        if ((flags) & (O_CREAT | __O_TMPFILE)) {                  \
            va_list arguments;                                    \
            va_start(arguments, flags);                           \
            (mode) = (mode_t)va_arg(arguments, unsigned int);     \
            va_end(arguments);                                    \
        }                                                         \
    } while (0)

int openat(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return forward("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return forward("openat64", directory, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return forward("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return forward("openat64", AT_FDCWD, path, flags, mode);
}
