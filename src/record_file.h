#ifndef TESSARN_RECORD_FILE_H
#define TESSARN_RECORD_FILE_H

#include <cstdint>
#include <mutex>
#include <string>

// A regular file's content, read in text mode, as far as a record could
// reach (a kilobyte); empty where it cannot be read or is no regular file.
std::string read_text(const char *name);

// A small text file that must never be lost, such as the best-ever record.
// While the object lives it holds a lock that keeps another game, or another
// thread of this one, from saving the same file at the same moment; what an
// earlier save that stopped half-way left beside the file is removed. A
// replacement is written whole or not at all: a temporary file of a name of
// its own beside the real one, flushed to the disk, renamed over it. A file
// reached through a symbolic link is written through the link, which stays.
// Every save checks, just before the new text takes the place of the old,
// that the file still holds what it read: a save that could not have the
// lock may meet another game's.
class record_file {
public:
    enum class outcome { saved, failed, changed };

    // Takes the lock, waiting a short while at most for another game.
    explicit record_file(const char *name);
    ~record_file();
    record_file(const record_file &) = delete;
    record_file &operator=(const record_file &) = delete;

    // The file to open for reading: the link's target where it is one.
    const char *get_path() const;
    // The content, as read_text gives it.
    std::string read() const;
    // Replaces the content `seen` with the text, in text mode: saved once it
    // is on the disk. A file that cannot be written is left untouched, and so
    // is the old content when the new cannot be written whole (failed). A
    // file that no longer holds `seen` when the text is about to take its
    // place is left as another save made it (changed): read it again, merge
    // and try again. Where no new file can be made beside it, a writable
    // file is written in place.
    outcome replace(const std::string &text, const std::string &seen) const;

private:
    bool still_holds(const std::string &seen) const;
    outcome write_in_place(const std::string &text, const std::string &seen) const;

    std::unique_lock<std::mutex> in_process;
    std::string path;
    // A dangling link: only writing through it makes its target.
    bool unresolved_link;
    // A descriptor or handle, whichever the system locks with.
    std::intptr_t lock_handle;
};

#endif
