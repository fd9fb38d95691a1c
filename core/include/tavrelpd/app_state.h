#pragma once

#include "tavrelpd/fingerprint.h"
#include "tavrelpd/shared_text.h"

#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace tavrelpd {

// Which file a name leads to, so that a link that leads elsewhere later is noticed.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    static FileIdentity Of(const struct stat &info) {
        return {info.st_dev, info.st_ino, info.st_uid};
    }
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// The one record of this run's own writes of the data file, kept alike by the program, its
// guardian and its journal: each write begins with the fingerprint of what it puts there, and
// then is finished, or fails. The end of the run puts the start-up content back only over one of
// these texts: anything else there is another program's newer work, the converter's saved
// settings, say, and is kept.
struct WrittenTexts {
    std::optional<Fingerprint> written;      // what the last write that succeeded put there
    std::optional<Fingerprint> pending;      // what a write under way is putting there
    std::optional<FileIdentity> pendingFile; // the new file of that write

    void Begin(const Fingerprint &text, const FileIdentity &file) {
        pending = text;
        pendingFile = file;
    }
    void Finish(bool succeeded) {
        if (succeeded && pending) {
            written = pending;
        }
        pending.reset();
        pendingFile.reset();
    }
    // Some write of this run's has reached the data file.
    bool Applied() const { return written.has_value(); }
    // The data file may hold a text of this run's: one written, or one that a write under way,
    // of which nothing more was heard, was putting there.
    bool MayHoldOwnText() const { return written || pending; }
    bool Holds(const Fingerprint &text) const { return text == written || text == pending; }
};

// Hears of every replacement of the data file before and after it is made: another process that
// does, the program's guardian, can then end a run that could not end itself.
class WriteWitness {
public:
    virtual ~WriteWitness() = default;
    // Nothing once it has heard of the new file, whole on disk, that holds `text`; otherwise why
    // not, and the write is not made. Where `needsNoSync`, a power cut needs no synced record of
    // the write for it to be undone: its new file carries the begun record itself, on disk with
    // its bytes (WriteOwnText), or holds the start-up content, which leaves nothing to undo.
    virtual std::optional<std::string> Before(const Fingerprint &text, const FileIdentity &file,
                                              bool needsNoSync) = 0;
    virtual void After(bool written) = 0;
};

// A run's own writes of the data file, as the program, its guardian and the settling of its
// journal each follow them: what the end puts back, over what, and through which file.
struct RunWrites {
    SharedText startUp; // the data file as it was at start-up; never changed afterwards
    std::optional<Fingerprint> startUpPrint; // its fingerprint, worked out when first needed
    WrittenTexts texts;
    std::optional<FileIdentity> dataFileIs; // the file found at start-up, then each one written
};

// The one run-time record of the core operations and the main window. Data texts are byte
// strings exactly as read from their files.
struct AppState {
    SharedText txtData;        // what the last Apply wrote, or before any Apply the start-up data
    SharedText txtTavrelPD;    // the template
    std::string txtOldDscrptn; // the marker the description replaces
    std::string strNoFile;     // the file being read, or the one that failed to load
    RunWrites writes;          // the start-up content, and what the run's writes put there
    WriteWitness *witness = nullptr; // hears of every write of the program's, where one is set

    // The data file as it was at start-up.
    const SharedText &txtTavrel() const { return writes.startUp; }
    // Some Apply has written the data file.
    bool blnAppliedDscrptn() const { return writes.texts.Applied(); }
};

} // namespace tavrelpd
