#include "record_file_system.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A save takes milliseconds; a holder that keeps the lock longer than this
// is stuck, and the save goes ahead without it rather than hang the game.
// Such a save is still whole or nothing, and its temporary file is claimed.
constexpr std::chrono::milliseconds lock_wait(2000);
constexpr std::chrono::milliseconds lock_pause(10);
// The umask takes its own bits off, as for any file the game makes.
constexpr mode_t new_file_mode = 0666;

// Claims a file just made: a lock of its own, held while it is open. A save
// tidying leftovers may have taken it first, in which case it is gone from
// its name. Where the filesystem has no such locks, no save can take the
// lock either, and so none removes the file.
bool claim(const int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_nlink > 0;
}

// A leftover is removed only once its lock is had, so never while its save
// lives; and only while the name still leads to the file that was locked.
void remove_if_unclaimed(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat locked, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &locked) == 0 && lstat(path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
        unlink(path.c_str());
    close(fd);
}

}  // namespace

std::string resolve_link(const char *const name, bool &unresolved) {
    unresolved = false;
    struct stat info;
    if (lstat(name, &info) != 0 || !S_ISLNK(info.st_mode))
        return name;
    char *const real = realpath(name, nullptr);
    if (real == nullptr) {
        unresolved = true;
        return name;
    }
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// A lock on the directory itself: no lock file to leave behind, and the same
// lock whichever file of the directory is renamed over the record. Some
// filesystems never grant it (NFS refuses an exclusive lock on a directory
// opened for reading): there every save goes ahead without it, checking the
// record just before its rename; two games saving within microseconds of
// each other may then still lower each other's record, though each save
// stays whole.
std::intptr_t take_lock(const std::string &directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return no_lock;
    for (std::chrono::milliseconds waited(0); waited < lock_wait; waited += lock_pause) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK)
            break;
        std::this_thread::sleep_for(lock_pause);
    }
    close(fd);
    return no_lock;
}

void release_lock(const std::intptr_t handle) {
    close(static_cast<int>(handle));
}

namespace {

// The browser's C library has no getrandom; its getentropy is the page's
// crypto.getRandomValues, which never waits.
bool read_random(std::uint32_t &value) {
#ifdef __EMSCRIPTEN__
    return getentropy(&value, sizeof value) == 0;
#else
    return getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value);
#endif
}

}  // namespace

std::uint32_t random_number() {
    std::uint32_t value = 0;
    if (read_random(value))
        return value;
    // Before the kernel's pool is ready: a name needs only to differ from
    // the one tried before, and the clock has moved on since.
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Opened without blocking, so that a FIFO is turned down rather than
// waited on; a regular file reads the same either way.
FILE *open_regular(const char *const name) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    FILE *const file = fdopen(fd, "r");
    if (file == nullptr)
        close(fd);
    return file;
}

FILE *create_claimed(const std::string &name, const int mode) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
    if (fd < 0)
        return nullptr;
    if (!claim(fd)) {
        close(fd);
        errno = EEXIST;
        return nullptr;
    }
    // The bits of the file it replaces. A filesystem that has none (FAT) or
    // refuses to change them keeps the ones the file was made with, and the
    // save goes on.
    if (mode >= 0)
        fchmod(fd, static_cast<mode_t>(mode));
    FILE *const file = fdopen(fd, "w");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        errno = error;
    }
    return file;
}

bool flush_to_disk(FILE *const file) {
    return fsync(fileno(file)) == 0;
}

bool rename_over(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// As the game's own user, the way opening the file for writing would judge.
// A page has one user, and the browser's C library takes no flags here: a
// build with its checks on stops at AT_EACCESS.
bool may_write(const std::string &path) {
#ifdef __EMSCRIPTEN__
    return access(path.c_str(), W_OK) == 0;
#else
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

void sync_directory(const std::string &directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

void remove_unclaimed(const std::string &directory, bool (*const matches)(const std::string &, const std::string &),
                      const std::string &base) {
    DIR *const listing = opendir(directory.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> candidates;
    for (const dirent *entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info;
        const std::string path = directory + "/" + name;
        if (matches(name, base) && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            candidates.push_back(path);
    }
    closedir(listing);
    for (const std::string &path : candidates)
        remove_if_unclaimed(path);
}
