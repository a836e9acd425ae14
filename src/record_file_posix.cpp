#include "record_file_system.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A save takes milliseconds; a holder that keeps the lock longer than this
// is stuck, and the save goes ahead without it rather than hang the game.
constexpr std::chrono::milliseconds lock_wait(2000);
constexpr std::chrono::milliseconds lock_pause(10);
constexpr mode_t new_file_mode = 0666;

// What the process's umask leaves of a new file's bits. Reading the mask
// means setting it; saves run one at a time, and nothing else makes files.
mode_t usual_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return new_file_mode & ~mask;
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
// lock whichever file of the directory is renamed over the record.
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

FILE *create_unique(const std::string &prefix, const std::string &suffix, const int mode, std::string &made) {
    const std::string pattern = prefix + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    made = name.data();
    FILE *const file = fdopen(fd, "w");
    if (fchmod(fd, mode >= 0 ? static_cast<mode_t>(mode) : usual_mode()) != 0 || file == nullptr) {
        const int error = errno;
        if (file != nullptr)
            std::fclose(file);
        else
            close(fd);
        std::remove(made.c_str());
        errno = error;
        return nullptr;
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
bool may_write(const std::string &path) {
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

void sync_directory(const std::string &directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

void remove_files(const std::string &directory, bool (*const matches)(const std::string &, const std::string &),
                  const std::string &base) {
    DIR *const listing = opendir(directory.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> doomed;
    for (const dirent *entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info;
        const std::string path = directory + "/" + name;
        if (matches(name, base) && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            doomed.push_back(path);
    }
    closedir(listing);
    for (const std::string &path : doomed)
        unlink(path.c_str());
}
