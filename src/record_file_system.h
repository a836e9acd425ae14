#ifndef TESSARN_RECORD_FILE_SYSTEM_H
#define TESSARN_RECORD_FILE_SYSTEM_H

#include <cstdint>
#include <cstdio>
#include <string>

// What a record file asks of the system, one source per system:
// record_file_posix.cpp, record_file_windows.cpp.

constexpr std::intptr_t no_lock = -1;

// The path a name leads to: a symbolic link's target, where it resolves.
// A link that does not resolve is kept, and `unresolved` set.
std::string resolve_link(const char *name, bool &unresolved);

// Waits a short while at most for the lock that keeps two games from saving
// into the same directory at once; no_lock when it could not be had.
std::intptr_t take_lock(const std::string &directory);
void release_lock(std::intptr_t handle);

// Makes a new file of a name no other file has, beginning with the prefix
// and ending with the suffix, open for writing in text mode. It takes the
// permission bits given, or the usual ones for a new file when they are -1.
// Null on failure, with errno set; `made` holds the name.
FILE *create_unique(const std::string &prefix, const std::string &suffix, int mode, std::string &made);

// Everything written so far reaches the disk.
bool flush_to_disk(FILE *file);
// Replaces `to` by `from` in one step.
bool rename_over(const std::string &from, const std::string &to);
// True when the game's own user may write the file.
bool may_write(const std::string &path);
// A rename reaches the disk with its directory.
void sync_directory(const std::string &directory);
// Removes every regular file of the directory whose name the test accepts.
void remove_files(const std::string &directory, bool (*matches)(const std::string &name, const std::string &base),
                  const std::string &base);

#endif
