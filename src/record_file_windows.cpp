// rand_s: names from the system's own randomness, never from rand(), whose
// sequence deals the pieces.
#define _CRT_RAND_S
#include "record_file_system.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// A save takes milliseconds; a holder that keeps the lock longer than this
// is stuck, and the save goes ahead without it rather than hang the game.
constexpr std::chrono::milliseconds lock_wait(2000);
constexpr int unique_name_tries = 100;
constexpr int unique_part_length = 6;
const char *const name_characters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr unsigned name_character_count = 62;

std::string random_part() {
    std::string part;
    for (int i = 0; i < unique_part_length; i++) {
        unsigned int value = 0;
        rand_s(&value);
        part += name_characters[value % name_character_count];
    }
    return part;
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

// Text mode, as the record has always been written; the file takes the
// usual bits whatever is asked.
FILE *create_unique(const std::string &prefix, const std::string &suffix, int, std::string &made) {
    for (int i = 0; i < unique_name_tries; i++) {
        made = prefix + random_part() + suffix;
        const int fd = _open(made.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE *const file = _fdopen(fd, "w");
            if (file == nullptr) {
                _close(fd);
                std::remove(made.c_str());
            }
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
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

// MoveFileEx's write-through already waits for the disk.
void sync_directory(const std::string &) {
}

void remove_files(const std::string &directory, bool (*const matches)(const std::string &, const std::string &),
                  const std::string &base) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> doomed;
    do {
        const bool plain = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (plain && matches(found.cFileName, base))
            doomed.push_back(directory + "\\" + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string &path : doomed)
        DeleteFileA(path.c_str());
}
