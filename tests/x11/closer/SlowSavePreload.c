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

#define REAL(name, type) \
    static type real = 0; \
    if (!real) real = (type)dlsym(RTLD_NEXT, name)

static int writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
}

static int writesMode(const char* mode) {
    return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

typedef FILE* (*FopenFunction)(const char*, const char*);

FILE* fopen(const char* path, const char* mode) {
    REAL("fopen", FopenFunction);
    delayIfSave(path, writesMode(mode));
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    REAL("fopen64", FopenFunction);
    delayIfSave(path, writesMode(mode));
    return real(path, mode);
}

/* The mode argument that open() and openat() take only with O_CREAT. */
#define MODE_AFTER(last, flags)                   \
    mode_t mode = 0;                              \
    if ((flags) & O_CREAT) {                      \
        va_list ap;                               \
        va_start(ap, last);                       \
        mode = (mode_t)va_arg(ap, int);           \
        va_end(ap);                               \
    }

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);

int open(const char* path, int flags, ...) {
    REAL("open", OpenFunction);
    MODE_AFTER(flags, flags);
    delayIfSave(path, writes(flags));
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    REAL("open64", OpenFunction);
    MODE_AFTER(flags, flags);
    delayIfSave(path, writes(flags));
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    REAL("openat", OpenAtFunction);
    MODE_AFTER(flags, flags);
    delayIfSave(path, writes(flags));
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    REAL("openat64", OpenAtFunction);
    MODE_AFTER(flags, flags);
    delayIfSave(path, writes(flags));
    return real(dir, path, flags, mode);
}
