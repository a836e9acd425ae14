// rand_s: names from the system's own randomness, never from rand(), whose
// sequence deals the pieces.
#define _CRT_RAND_S
#include "record_file_system.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Another program may hold the record open for a moment (a virus scanner,
// the search indexer, another game reading it): the rename is tried again
// for a second by the clock before the save is given up, the old record
// whole.
constexpr std::chrono::milliseconds blocked_wait(1000);
constexpr std::chrono::milliseconds blocked_pause(10);
// A save takes milliseconds; a holder that keeps the lock longer than this
// is stuck, and the save goes ahead without it rather than hang the game.
// Such a save is still whole or nothing, and its temporary file is claimed.
// A holder whose rename is blocked may keep the lock a second more: the
// waiter's own two seconds start after that.
constexpr std::chrono::milliseconds save_wait(2000);
constexpr std::chrono::milliseconds lock_wait = save_wait + blocked_wait;

bool blocked_by_another_program(const DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

}  // namespace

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

std::uint32_t random_number() {
    unsigned int value = 0;
    rand_s(&value);
    return value;
}

// A name such as CON or a pipe opens a device, which may never end.
FILE *open_regular(const char *const name) {
    FILE *const file = std::fopen(name, "r");
    if (file == nullptr)
        return nullptr;
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        errno = EINVAL;
        return nullptr;
    }
    return file;
}

// Text mode, as the record has always been written; the file takes the
// usual bits whatever is asked. It is shared for deleting, so that it can be
// renamed while it is open, and claimed by being open: a save tidying
// leftovers only removes a file it can open with no sharing at all.
FILE *create_claimed(const std::string &name, int) {
    const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
                : error == ERROR_ACCESS_DENIED                             ? EACCES
                                                                           : EIO;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileA(name.c_str());
        return nullptr;
    }
    FILE *const file = _fdopen(fd, "w");
    if (file == nullptr) {
        _close(fd);
        DeleteFileA(name.c_str());
    }
    return file;
}

bool flush_to_disk(FILE *const file) {
    return _commit(_fileno(file)) == 0;
}

// Sleep's granularity is the system's tick, 15.6 ms by default: the wait
// is measured by the clock, never by counting pauses.
bool rename_over(const std::string &from, const std::string &to) {
    const auto give_up = std::chrono::steady_clock::now() + blocked_wait;
    for (;;) {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
            return true;
        if (!blocked_by_another_program(GetLastError()) || std::chrono::steady_clock::now() >= give_up)
            return false;
        Sleep(static_cast<DWORD>(blocked_pause.count()));
    }
}

bool may_write(const std::string &path) {
    return _access(path.c_str(), 2) == 0;
}

// MoveFileEx's write-through already waits for the disk.
void sync_directory(const std::string &) {
}

void remove_unclaimed(const std::string &directory, bool (*const matches)(const std::string &, const std::string &),
                      const std::string &base) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> candidates;
    do {
        const bool plain = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (plain && matches(found.cFileName, base))
            candidates.push_back(directory + "\\" + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Opened with no sharing, which a live save's open file refuses; the
    // file goes as the handle closes.
    for (const std::string &path : candidates) {
        const HANDLE file = CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
}
