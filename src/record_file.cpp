#include "record_file.h"

#include <cctype>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include <sys/stat.h>

#include "record_file_system.h"

namespace {

// The temporary files of a save are named "<record>.<letters and digits>.tmp".
const char *const temporary_suffix = ".tmp";
constexpr int unique_name_tries = 100;
constexpr int unique_part_length = 6;
constexpr std::size_t read_block_size = 256;
// A record is one line of three numbers; a file far longer than any record
// (a link to /dev/zero, a disk's garbage) is read only this far.
constexpr std::size_t read_limit = 4 * read_block_size;
const char name_characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::uint32_t name_character_count = sizeof name_characters - 1;

// One save at a time in the process, whichever thread asks for it: the game,
// or the one that meets the display going away.
std::mutex &saving() {
    static std::mutex one_at_a_time;
    return one_at_a_time;
}

std::string directory_of(const std::string &path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file of a save of the named record, by this game or by an
// earlier one that stopped half-way, which named them by its process id.
bool is_temporary_of(const std::string &name, const std::string &record) {
    const std::string suffix = temporary_suffix;
    const std::string::size_type start = record.size() + 1;
    if (name.size() <= start + suffix.size() || name.compare(0, record.size(), record) != 0 ||
        name[record.size()] != '.' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (std::string::size_type i = start; i < name.size() - suffix.size(); i++)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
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
bool write_out(FILE *const file, const std::string &text) {
    return std::fputs(text.c_str(), file) >= 0 && std::fflush(file) == 0 && flush_to_disk(file);
}

std::string random_part() {
    std::string part;
    for (int i = 0; i < unique_part_length; i++)
        part += name_characters[random_number() % name_character_count];
    return part;
}

// A claimed temporary file beside the record, of a name of its own.
FILE *create_temporary(const std::string &path, const int mode, std::string &made) {
    for (int i = 0; i < unique_name_tries; i++) {
        made = path + "." + random_part() + temporary_suffix;
        FILE *const file = create_claimed(made, mode);
        if (file != nullptr || errno != EEXIST)
            return file;
    }
    return nullptr;
}

}  // namespace

std::string read_text(const char *const name) {
    std::string content;
    FILE *const file = open_regular(name);
    if (file == nullptr)
        return content;
    char block[read_block_size];
    for (std::size_t got = std::fread(block, 1, sizeof block, file); got > 0 && content.size() < read_limit;
         got = std::fread(block, 1, sizeof block, file))
        content.append(block, got);
    std::fclose(file);
    return content;
}

record_file::record_file(const char *const name)
    : in_process(saving()), unresolved_link(false), lock_handle(no_lock) {
    path = resolve_link(name, unresolved_link);
    lock_handle = take_lock(directory_of(path));
    // A live save, with the lock or without it, keeps its temporary file
    // claimed: an unclaimed one is what a save that stopped half-way left.
    remove_unclaimed(directory_of(path), is_temporary_of, name_of(path));
}

record_file::~record_file() {
    if (lock_handle != no_lock)
        release_lock(lock_handle);
}

const char *record_file::get_path() const {
    return path.c_str();
}

std::string record_file::read() const {
    return read_text(path.c_str());
}

record_file::outcome record_file::replace(const std::string &text, const std::string &seen) const {
    int mode = -1;
    const file_kind kind = kind_of(path, mode);
    if (kind == file_kind::other || (kind == file_kind::regular && !may_write(path)))
        return outcome::failed;
    if (unresolved_link)
        return write_in_place(text, seen);
    std::string temporary;
    FILE *const file = create_temporary(path, mode, temporary);
    if (file == nullptr)
        return (errno == EACCES || errno == EPERM) ? write_in_place(text, seen) : outcome::failed;
    // The file stays open, and so claimed, until it has its place.
    outcome result = outcome::failed;
    if (write_out(file, text))
        result = still_holds(seen) ? (rename_over(temporary, path) ? outcome::saved : outcome::failed)
                                   : outcome::changed;
    std::fclose(file);
    if (result != outcome::saved) {
        std::remove(temporary.c_str());
        return result;
    }
    sync_directory(directory_of(path));
    return outcome::saved;
}

// Checked as late as the system allows: what another save renames between
// this check and the rename that follows, some microseconds later, is still
// lost. The lock keeps that from happening between two games that have it.
bool record_file::still_holds(const std::string &seen) const {
    return read() == seen;
}

// Not whole-or-nothing, but the file itself may be writable where its
// directory is not, and no new file can be made there to rename.
record_file::outcome record_file::write_in_place(const std::string &text, const std::string &seen) const {
    if (!still_holds(seen))
        return outcome::changed;
    FILE *const file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return outcome::failed;
    const bool written = write_out(file, text);
    return std::fclose(file) == 0 && written ? outcome::saved : outcome::failed;
}
