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

// A number from the system's own randomness, never from rand(), whose
// sequence deals the pieces.
std::uint32_t random_number();

// Makes a new file at a name no file holds yet, open for writing in text
// mode, with the usual permission bits for a new file; or with the bits
// given (not -1), where the filesystem lets them be set. While it is open
// the file is claimed: no save takes it for a leftover. Null on failure,
// with errno set, EEXIST when the name is taken.
FILE *create_claimed(const std::string &name, int mode);

// Opens a regular file for reading in text mode, without waiting on what is
// not one (a FIFO with no writer, a device): null, with errno set, for
// anything else.
FILE *open_regular(const char *name);

// Everything written so far reaches the disk.
bool flush_to_disk(FILE *file);
// Replaces `to` by `from` in one step; `from` may still be open.
bool rename_over(const std::string &from, const std::string &to);
// True when the game's own user may write the file.
bool may_write(const std::string &path);
// A rename reaches the disk with its directory.
void sync_directory(const std::string &directory);
// Removes every regular file of the directory whose name the test accepts
// and that no live save has claimed.
void remove_unclaimed(const std::string &directory, bool (*matches)(const std::string &name, const std::string &base),
                      const std::string &base);

#endif
