#pragma once

// Opening files and folders, committing a file written under a temporary name, and locks. Every
// descriptor is close-on-exec. Failures are the errno of the call that failed: each caller words
// its own error text.

#include "base/file_io.h"
#include "base/result.h"
#include "base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace vellomar::base {

// `name` opened with `flags` below the folder open on `folder` (AT_FDCWD: the current folder, or
// `name` an absolute path), links followed.
[[nodiscard]] Result<UniqueFd, Errno> open_at(int folder, const char* name, int flags, mode_t mode = 0);

// The same without following a link in `name`'s place: ELOOP for one (ENOTDIR when `flags` hold
// O_DIRECTORY).
[[nodiscard]] Result<UniqueFd, Errno> open_below(int folder, const char* name, int flags, mode_t mode = 0);

// The folder `name` below `folder`, as an O_PATH base for the names below it, never through a
// link: ELOOP for a link, ENOTDIR for anything else that is no folder. A walk from folder to
// folder tells a link on the way from a missing or wrong part by this.
[[nodiscard]] Result<UniqueFd, Errno> open_folder_below(int folder, const char* name);

[[nodiscard]] Result<struct stat, Errno> status_of(int fd);

// A regular file, open, with the status it had once opened.
struct RegularFile {
    UniqueFd fd;
    struct stat info {};
};

// Why open_regular gave no file: the errno of the call that failed, or, with `error` 0, the mode of
// what was opened and is not a regular file (a folder, a FIFO, a device, a link opened by O_PATH).
struct FileRefusal {
    enum class Step { Open, Status };
    Step step = Step::Open;
    Errno error = 0;
    mode_t mode = 0;
};

// What open_regular leaves of O_NONBLOCK once the file is known to be regular: nothing, so that
// whoever shares the descriptor sees an ordinary file, or the flag as opened.
enum class ThenBlocking { Yes, No };

// Opens with O_NONBLOCK added, so that a FIFO in the file's place does not wait for a writer (nor a
// device's open wait for its device), and keeps the descriptor only when it is a regular file: the
// one opened counts, not what the name was when looked at. Add O_NOFOLLOW to `flags` to refuse a
// link in `name`'s place (ELOOP).
[[nodiscard]] Result<RegularFile, FileRefusal> open_regular(int folder, const char* name, int flags, mode_t mode = 0,
                                                            ThenBlocking then = ThenBlocking::Yes);

// The file's bytes to its end, in one allocation of the size it had when opened.
[[nodiscard]] Result<std::string, Errno> read_whole(const RegularFile& file);

// What read_full_at read: the count, and the errno of a read that failed (0 when none did).
struct ReadAt {
    std::size_t count = 0;
    Errno error = 0;
};

// pread(2) from `offset` until `into` is full, the file ends or a read fails; resumed after a
// signal.
[[nodiscard]] ReadAt read_full_at(int fd, std::span<std::byte> into, std::uint64_t offset);

// Flushes the file's bytes to the disk, then closes it, so that a delayed write error shows. The
// descriptor is gone either way.
[[nodiscard]] Result<void, Errno> flush_and_close(UniqueFd& file);

// Makes the renames in a folder durable. A folder open with O_PATH is opened again for it. Not
// reported: the files' content is safe already, a failure here changes nothing a caller could do.
void sync_folder(int folder);

// A file written under `temporary` in `folder` put in `name`'s place: flushed and closed, renamed,
// and the folder synced. Readers and a crash see the old file or the new one, never a part.
[[nodiscard]] Result<void, Errno> commit_temporary(UniqueFd& file, int folder, const char* temporary, const char* name);

// A new file in a folder under a name of its own, for writing a file whole before it takes a
// name's place: `prefix`, 16 random lowercase hex digits, then `suffix`. Created exclusively, so
// nothing already standing there (a link) is written through. Removed again unless committed.
// The folder's descriptor must stay open for as long as this lives.
class TemporaryFile {
public:
    [[nodiscard]] static Result<TemporaryFile, Errno> create(int folder, std::string_view prefix,
                                                             std::string_view suffix = {}, mode_t mode = 0666);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile();

    int fd() const { return m_fd.get(); }
    const std::string& name() const { return m_name; }

    // commit_temporary into `name` in the same folder. Once renamed it is no longer removed; a
    // failure leaves it to be removed.
    [[nodiscard]] Result<void, Errno> commit(const char* name);

private:
    TemporaryFile(int folder, UniqueFd fd, std::string name)
        : m_folder(folder), m_fd(std::move(fd)), m_name(std::move(name))
    {
    }

    int m_folder;
    UniqueFd m_fd;
    std::string m_name;
};

// Copies what is left of `from` to `to`, until `from` ends.
[[nodiscard]] Result<void, Errno> copy_to_end(int from, int to);

enum class Wait { No, Yes };

// An open-file-description write lock on the byte at `at` of the file open on `fd`, held until
// the last descriptor of that opening closes. Without waiting, EAGAIN or EACCES while another
// opening holds it. Resumed after a signal.
[[nodiscard]] Result<void, Errno> lock_byte(int fd, off_t at, Wait wait);

// flock(2) LOCK_EX on `fd`, waiting for it; resumed after a signal.
[[nodiscard]] Result<void, Errno> lock_exclusive(int fd);

}  // namespace vellomar::base
