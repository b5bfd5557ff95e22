/* Preloaded into a real editor by the closer's tests: a file the editor opens for writing under
 * Save/SaveClose... is opened only LUMORA_SLOW_SAVE_MS milliseconds later, as a program that is
 * slow to write (a word processor on a fresh profile) leaves its file late. Everything else goes
 * straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void delayIfSave(const char* path, int writing) {
    if (!writing || !path || !strstr(path, "/Save/SaveClose")) return;
    const char* ms = getenv("LUMORA_SLOW_SAVE_MS");
    const long delay = ms ? atol(ms) : 0;
    if (delay <= 0) return;
    struct timespec t = {delay / 1000, (delay % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

static int writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
}

FILE* fopen(const char* path, const char* mode) {
    static FILE* (*real)(const char*, const char*) = 0;
    if (!real) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    delayIfSave(path, mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+')));
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    static FILE* (*real)(const char*, const char*) = 0;
    if (!real) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen64");
    delayIfSave(path, mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+')));
    return real(path, mode);
}

#define WRAP_OPEN(name)                                                      \
    int name(const char* path, int flags, ...) {                             \
        static int (*real)(const char*, int, ...) = 0;                       \
        if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
        mode_t mode = 0;                                                     \
        if (flags & O_CREAT) {                                               \
            va_list ap;                                                      \
            va_start(ap, flags);                                             \
            mode = (mode_t)va_arg(ap, int);                                  \
            va_end(ap);                                                      \
        }                                                                    \
        delayIfSave(path, writes(flags));                                    \
        return real(path, flags, mode);                                      \
    }

WRAP_OPEN(open)
WRAP_OPEN(open64)

#define WRAP_OPENAT(name)                                                    \
    int name(int dir, const char* path, int flags, ...) {                    \
        static int (*real)(int, const char*, int, ...) = 0;                  \
        if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name); \
        mode_t mode = 0;                                                     \
        if (flags & O_CREAT) {                                               \
            va_list ap;                                                      \
            va_start(ap, flags);                                             \
            mode = (mode_t)va_arg(ap, int);                                  \
            va_end(ap);                                                      \
        }                                                                    \
        delayIfSave(path, writes(flags));                                    \
        return real(dir, path, flags, mode);                                 \
    }

WRAP_OPENAT(openat)
WRAP_OPENAT(openat64)
