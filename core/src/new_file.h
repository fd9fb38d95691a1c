#pragma once

// New files of the program's own, made whole before they have a name where the file system
// allows: a replacement's new data file, the journal, the end's note.

#include "tavrelpd/data_files.h"
#include "tavrelpd/file_descriptor.h"

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace tavrelpd {

// Writes all of `bytes`, however many writes it takes.
bool WriteAll(int fd, std::string_view bytes);

// A file being made in a folder. Where the file system allows, it has no name until it is whole,
// so that a program killed while writing leaves nothing behind; elsewhere it is named at once,
// and whoever gives up on it removes that name again.
class NewFile {
public:
    explicit NewFile(int folder) : folder_(folder) {}
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile() { Discard(); }

    // Opens the file without a name, or else under the first of `nameFor(0)`, `nameFor(1)`, ...
    // that is free. False, with errno set, when neither could be made.
    template <typename NameFor> bool Open(mode_t mode, NameFor nameFor) {
        file_ = FileDescriptor(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file_) {
            return true;
        }
        return FirstFreeName(nameFor, [this, mode](const std::string &name) {
            file_ = FileDescriptor(::openat(
                folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            return bool(file_);
        });
    }

    int get() const { return file_.get(); }
    const std::string &name() const { return name_; }

    // Gives a file that has no name yet the first free name of `nameFor`.
    template <typename NameFor> bool Name(NameFor nameFor) {
        return !name_.empty() ||
               FirstFreeName(nameFor, [this](const std::string &name) { return Link(name); });
    }

    FileDescriptor Release() { return std::move(file_); }

    // The file now stands where it should: nothing is to be removed any more.
    void Keep() { name_.clear(); }

    // Removes the name the file has, if it has one; false when the folder will not let it go.
    bool Discard() {
        if (name_.empty() || ::unlinkat(folder_, name_.c_str(), 0) == 0 || errno == ENOENT) {
            name_.clear();
            return true;
        }
        return false;
    }

private:
    template <typename NameFor, typename Use> bool FirstFreeName(NameFor nameFor, Use use) {
        constexpr int kAttempts = 100;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            std::string name = nameFor(attempt);
            if (use(name)) {
                name_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    bool Link(const std::string &name) const;

    int folder_;
    FileDescriptor file_;
    std::string name_;
};

// A failure that also says when the new file's name could not be removed again, so that the
// user knows what is left in the folder.
WriteFailed GiveUp(NewFile &fresh, WriteFailed failure);

// The name a new file took, and the file, open for writing at its end.
struct Created {
    std::string name;
    FileDescriptor file;
};
// Makes a file that did not exist in `folder`, under `name` or, if that is taken and
// `onlyThatName` is not asked for, `name-2`, `name-3` and so on, never following a link; it holds
// the pieces one after the other, whole, on disk, or does not exist.
std::variant<Created, WriteFailed> CreateNewFile(int folder, const std::string &name,
                                                 std::initializer_list<std::string_view> pieces,
                                                 mode_t mode, bool onlyThatName = false);

// Removes `name` from `folder`, durably; true where it is gone, or was never there.
bool RemoveDurably(int folder, const std::string &name);

} // namespace tavrelpd
