#include "record_file.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

constexpr std::intptr_t no_lock = -1;
// A save takes milliseconds; a holder that keeps the lock longer than this
// is stuck, and the save goes ahead without it rather than hang the game.
constexpr std::chrono::milliseconds lock_wait(2000);

std::string directory_of(const std::string &path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

#ifdef _WIN32

int process_id() {
    return _getpid();
}

// Windows has no symbolic links a game's directory would hold.
std::string resolve_link(const char *const name, bool &unresolved) {
    unresolved = false;
    return name;
}

// A named mutex per directory: the system lets it go when its holder dies.
std::intptr_t take_lock(const std::string &directory) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(directory.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return no_lock;
    // Paths differ in case only where they name the same directory.
    std::uint64_t hash = 14695981039346656037ull;
    for (DWORD i = 0; i < length; i++) {
        hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(full[i])));
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\tessarn-record-%016llx", static_cast<unsigned long long>(hash));
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr)
        return no_lock;
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(lock_wait.count()));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return no_lock;
    }
    return reinterpret_cast<std::intptr_t>(mutex);
}

void release_lock(const std::intptr_t handle) {
    const HANDLE mutex = reinterpret_cast<HANDLE>(handle);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

// Text mode, as the record has always been written.
int create_exclusive(const std::string &path, int) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT, _S_IREAD | _S_IWRITE);
}

FILE *open_descriptor(const int fd) {
    return _fdopen(fd, "w");
}

void close_descriptor(const int fd) {
    _close(fd);
}

bool flush_to_disk(FILE *const file) {
    return _commit(_fileno(file)) == 0;
}

bool rename_over(const std::string &from, const std::string &to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool may_write(const std::string &path) {
    return _access(path.c_str(), 2) == 0;
}

void sync_directory(const std::string &) {
}

#else

int process_id() {
    return getpid();
}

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
    constexpr std::chrono::milliseconds pause(10);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return no_lock;
    for (std::chrono::milliseconds waited(0); waited < lock_wait; waited += pause) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK)
            break;
        std::this_thread::sleep_for(pause);
    }
    close(fd);
    return no_lock;
}

void release_lock(const std::intptr_t handle) {
    close(static_cast<int>(handle));
}

// The new file takes the old one's permissions.
int create_exclusive(const std::string &path, const int mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 && mode >= 0)
        fchmod(fd, static_cast<mode_t>(mode));
    return fd;
}

FILE *open_descriptor(const int fd) {
    return fdopen(fd, "w");
}

void close_descriptor(const int fd) {
    close(fd);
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

// The rename itself reaches the disk only with its directory.
void sync_directory(const std::string &directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

#endif

// Unique among the games saving at once, so none writes into another's file.
std::string temporary_beside(const std::string &path) {
    return path + "." + std::to_string(process_id()) + ".tmp";
}

enum class file_kind { missing, regular, other };

// What stands at the path; the permission bits of a regular file, else -1.
file_kind kind_of(const std::string &path, int &mode) {
    struct stat info;
    mode = -1;
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? file_kind::missing : file_kind::other;
    if (!S_ISREG(info.st_mode))
        return file_kind::other;
    mode = static_cast<int>(info.st_mode & 07777);
    return file_kind::regular;
}

// Everything must reach the disk for the file to count as written.
bool write_whole(FILE *const file, const std::string &text) {
    const bool written = std::fputs(text.c_str(), file) >= 0 && std::fflush(file) == 0 && flush_to_disk(file);
    return std::fclose(file) == 0 && written;
}

}  // namespace

record_file::record_file(const char *const name) : unresolved_link(false), lock_handle(no_lock) {
    path = resolve_link(name, unresolved_link);
    lock_handle = take_lock(directory_of(path));
}

record_file::~record_file() {
    if (lock_handle != no_lock)
        release_lock(lock_handle);
}

const char *record_file::get_path() const {
    return path.c_str();
}

bool record_file::holds(const std::string &text) const {
    FILE *const file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    std::string content(text.size() + 1, '\0');
    content.resize(std::fread(&content[0], 1, content.size(), file));
    std::fclose(file);
    return content == text;
}

bool record_file::replace(const std::string &text) const {
    int mode = -1;
    const file_kind kind = kind_of(path, mode);
    if (kind == file_kind::other || (kind == file_kind::regular && !may_write(path)))
        return false;
    if (unresolved_link)
        return write_in_place(text);
    const std::string temporary = temporary_beside(path);
    const int fd = create_exclusive(temporary, mode);
    if (fd < 0)
        return (errno == EACCES || errno == EPERM) && write_in_place(text);
    FILE *const file = open_descriptor(fd);
    if (file == nullptr) {
        close_descriptor(fd);
        std::remove(temporary.c_str());
        return false;
    }
    if (!write_whole(file, text) || !rename_over(temporary, path)) {
        std::remove(temporary.c_str());
        return false;
    }
    sync_directory(directory_of(path));
    return true;
}

// Not whole-or-nothing, but the file itself may be writable where its
// directory is not.
bool record_file::write_in_place(const std::string &text) const {
    FILE *const file = std::fopen(path.c_str(), "w");
    return file != nullptr && write_whole(file, text);
}
