#pragma once

#include "tavrelpd/app_state.h"
#include "tavrelpd/beside.h"
#include "tavrelpd/file_descriptor.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrelpd {

// What undoes a run's writes of the data file, made durable before the first of them, as a
// database's rollback journal is: the data file's folder, its start-up content and the record of
// each write begun and finished. A run that ends as it should removes it. One that could not
// (the program and its guardian killed together, the system gone down) leaves it behind, hot, and
// the next start in that folder puts the data file back from it.
//
// It lies in a folder of the user's own that nobody else may enter, mode 0600, under a name of
// the data folder's device and inode; it is made whole under its name, or not at all. It may be
// made ahead of the first write, on a thread of its own, so that the first write waits for no more
// than its record; a journal without a record undoes nothing, and the next start removes it.
//
// Its header (the folder, the start-up content's fingerprint, the data file's identity) carries a
// check, the start-up content is checked against its fingerprint, and each write record carries
// its own. As a database's journal must, it undoes the writes whatever part of it a power cut
// lost that was not yet synced: each write begun is on disk before it takes the data file's name,
// in the journal synced or on its new file as that file's mark (one sync fewer on the write's
// way), and what follows (its end, written but not synced) may be missing, torn or zeroed, in
// which case the write may have reached the data file.
class Journal final : public WriteWitness {
public:
    // The journal of the run whose writes are `writes`, in the data folder `dataFolder`.
    Journal(int folder, std::string name, std::string dataFolder, RunWrites &writes)
        : folder_(folder), name_(std::move(name)), dataFolder_(std::move(dataFolder)),
          writes_(writes) {}

    // Made now, beside the caller, its header and the start-up content on disk before Before;
    // nothing where the journal is made already, or on its way.
    void MakeAhead();
    // On disk, before the write it records begins (synced, unless the write needs no sync of it):
    // the first makes the journal, where it was not made ahead. Returns why not, in which
    // case the write must not be made.
    std::optional<std::string> Before(const Fingerprint &text, const FileIdentity &file,
                                      bool needsNoSync) override;
    // Recorded, not synced: a journal that lost it still undoes the write, as it must.
    void After(bool written) override;
    // The run has settled; whatever it wrote is undone or kept safe elsewhere.
    void Remove();

private:
    struct Made {
        FileDescriptor file; // none where it could not be made
        off_t length = 0;
    };

    void TakeMadeAhead();
    bool Append(const std::string &record);

    int folder_;
    std::string name_;
    std::string dataFolder_;
    RunWrites &writes_;
    FileDescriptor file_;
    off_t length_ = 0;
    std::optional<Beside<Made>> ahead_;
};

// A journal left by a run that did not end as it should.
struct HotJournal {
    std::string dataFolder;
    RunWrites writes; // as the run last knew them
};
// There was none.
struct NoJournal {};
// One that cannot be read back, or whose start-up content fails its check; `reason` says why. It
// may hold the only copy of a start-up content, so it is kept until the user has seen to it.
struct BadJournal {
    std::string reason;
};
using FoundJournal = std::variant<NoJournal, HotJournal, BadJournal>;

// Reads the journal `name` in `folder`, which only the user may enter.
FoundJournal ReadJournal(int folder, const std::string &name);

// Removes the journal `name` from `folder`, durably.
bool RemoveJournal(int folder, const std::string &name);

// What the end of a run did that the user must hear of (a recovery file saved, the guardian's
// restore), kept in `folder` under `name` for the next start in the same data folder to say; a
// newer note takes an older one's place.
void LeaveEndNote(int folder, const std::string &name, std::string_view note);
// The note that an earlier run left, taken away.
std::optional<std::string> TakeEndNote(int folder, const std::string &name);

} // namespace tavrelpd
