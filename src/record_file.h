#ifndef TESSARN_RECORD_FILE_H
#define TESSARN_RECORD_FILE_H

#include <cstdint>
#include <mutex>
#include <string>

// A small text file that must never be lost, such as the best-ever record.
// While the object lives it holds a lock that keeps another game, or another
// thread of this one, from saving the same file at the same moment; what an
// earlier save that stopped half-way left beside the file is removed. A
// replacement is written whole or not at all: a temporary file of a name of
// its own beside the real one, flushed to the disk, renamed over it. A file
// reached through a symbolic link is written through the link, which stays.
class record_file {
public:
    // Takes the lock, waiting a short while at most for another game.
    explicit record_file(const char *name);
    ~record_file();
    record_file(const record_file &) = delete;
    record_file &operator=(const record_file &) = delete;

    // The file to open for reading: the link's target where it is one.
    const char *get_path() const;
    // True when the file reads, in text mode, exactly as the text.
    bool holds(const std::string &text) const;
    // Replaces the content with the text, in text mode; true when it is on
    // the disk. A file that cannot be written is left untouched, and so is
    // the old content when the new cannot be written whole. Where no new
    // file can be made beside it, a writable file is written in place.
    bool replace(const std::string &text) const;

private:
    bool write_in_place(const std::string &text) const;

    std::unique_lock<std::mutex> in_process;
    std::string path;
    // A dangling link: only writing through it makes its target.
    bool unresolved_link;
    // A descriptor or handle, whichever the system locks with.
    std::intptr_t lock_handle;
};

#endif
