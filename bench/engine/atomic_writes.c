/* The floor under the cache's writes: the same files, written the same atomic way
 * (a temporary file created in the target folder, written whole, closed, renamed
 * into place), by the least code that can do it. The engine benchmark's cold and
 * replace runs are compared with these figures.
 *
 * Reads every file of SOURCE (an engine cache folder) into memory, then writes all
 * of them into SCRATCH, three times into an empty folder ("fresh") and three times
 * over the files already there ("replace"), and prints the best processor time of
 * each as one JSON line. SCRATCH is emptied before and removed after.
 *
 * usage: vesk_atomic_writes SOURCE SCRATCH
 */

#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct entry {
    char name[256];
    char *bytes;
    size_t size;
};

/* Processor time (user and system), as the engine benchmark measures it. */
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void fail(const char *what) {
    perror(what);
    exit(1);
}

static void empty_folder(const char *path) {
    DIR *dir = opendir(path);
    if (!dir) return;
    struct dirent *d;
    int fd = dirfd(dir);
    while ((d = readdir(dir)) != NULL)
        if (d->d_name[0] != '.') unlinkat(fd, d->d_name, 0);
    closedir(dir);
}

static void write_all(int folder, const struct entry *entries, size_t count) {
    const int pid = (int)getpid();
    char temporary[320];
    for (size_t i = 0; i < count; ++i) {
        struct timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        snprintf(temporary, sizeof temporary, "%.64s.%d-1-%lld%09ld.tmp", entries[i].name, pid, (long long)t.tv_sec,
                 t.tv_nsec);
        int fd = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) fail("openat");
        const char *p = entries[i].bytes;
        size_t left = entries[i].size;
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n <= 0) fail("write");
            p += n;
            left -= (size_t)n;
        }
        if (close(fd) != 0) fail("close");
        if (renameat(folder, temporary, folder, entries[i].name) != 0) fail("renameat");
    }
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s SOURCE SCRATCH\n", argv[0]);
        return 2;
    }
    DIR *dir = opendir(argv[1]);
    if (!dir) fail(argv[1]);
    size_t count = 0, capacity = 1024, total = 0;
    struct entry *entries = malloc(capacity * sizeof *entries);
    struct dirent *d;
    while ((d = readdir(dir)) != NULL) {
        if (d->d_name[0] == '.' || strlen(d->d_name) >= sizeof entries->name) continue;
        int fd = openat(dirfd(dir), d->d_name, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) fail(d->d_name);
        if (!S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        if (count == capacity) entries = realloc(entries, (capacity *= 2) * sizeof *entries);
        struct entry *e = &entries[count++];
        strcpy(e->name, d->d_name);
        e->size = (size_t)st.st_size;
        e->bytes = malloc(e->size ? e->size : 1);
        if (read(fd, e->bytes, e->size) != (ssize_t)e->size) fail("read");
        close(fd);
        total += e->size;
    }
    closedir(dir);

    mkdir(argv[2], 0777);
    empty_folder(argv[2]);
    int folder = open(argv[2], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) fail(argv[2]);
    double fresh = 1e9, replace = 1e9;
    for (int run = 0; run < 3; ++run) {
        empty_folder(argv[2]);
        double t0 = now();
        write_all(folder, entries, count);
        double t = now() - t0;
        if (t < fresh) fresh = t;
    }
    for (int run = 0; run < 3; ++run) {
        double t0 = now();
        write_all(folder, entries, count);
        double t = now() - t0;
        if (t < replace) replace = t;
    }
    empty_folder(argv[2]);
    close(folder);
    rmdir(argv[2]);
    printf("{\"files\":%zu,\"bytes\":%zu,\"fresh\":%.6f,\"replace\":%.6f}\n", count, total, fresh, replace);
    return 0;
}
