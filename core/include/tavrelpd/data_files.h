#pragma once

#include "tavrelpd/app_state.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tavrelpd {

inline constexpr std::string_view kDataFileName = "tavrel.dat";
inline constexpr std::string_view kTemplateFileName = "TavrelPD.dat";
inline constexpr std::string_view kReadmeFileName = "TavrelPD.txt";
inline constexpr std::string_view kMarker = "?\?//TavrelPD//?\?";

struct Loaded {
    friend bool operator==(const Loaded &, const Loaded &) = default;
};
struct LoadFailure {
    std::string strNoFile;
    // Empty where the file is missing or cannot be read; otherwise why it is not read: a link on
    // its way that another user could have made.
    std::string refused;
    friend bool operator==(const LoadFailure &, const LoadFailure &) = default;
};
using LoadResult = std::variant<Loaded, LoadFailure>;

struct Written {
    friend bool operator==(const Written &, const Written &) = default;
};
struct WriteFailed {
    std::string reason; // which step failed and what the system said, for the user
    friend bool operator==(const WriteFailed &, const WriteFailed &) = default;
};
using WriteResult = std::variant<Written, WriteFailed>;

// A restore that had nothing to do: no Apply wrote the data file during this run, or the file
// holds the start-up content already.
struct Untouched {
    friend bool operator==(const Untouched &, const Untouched &) = default;
};
// A restore that left the data file alone, because something else has changed it since this run
// wrote it: the converter saving its settings, say.
struct ChangedElsewhere {
    friend bool operator==(const ChangedElsewhere &, const ChangedElsewhere &) = default;
};
// Something removed the data file during the run; it is not made again.
struct DataFileGone {
    friend bool operator==(const DataFileGone &, const DataFileGone &) = default;
};
// The data file could not be read back, so whose text it holds is not known; it is left alone.
struct NotCompared {
    std::string reason;
    friend bool operator==(const NotCompared &, const NotCompared &) = default;
};
using RestoreResult =
    std::variant<Untouched, Written, ChangedElsewhere, DataFileGone, NotCompared, WriteFailed>;

// Reads the data file, the template and the readme from the working directory, in that order,
// stopping at the first that is not a regular file that can be read. Whatever was read before a
// failure stays in place; txtData is set only once all three are in.
LoadResult LoadDataFiles(AppState &state, std::string &readme);
// Whether the run may apply after this load: the data file and the template were read (the
// readme is for the help only).
bool LetsApply(const LoadResult &loaded);

// The text without its final line end: its last two bytes where both are line-end bytes (CR LF
// and its kin), a last lone CR or LF otherwise. A text without one comes back whole, so no content
// byte is ever taken for a line end.
std::string_view TextLessLineEnd(std::string_view text);

// The data file's line-end rule: the text's own final line end, if it has one, gives way to
// exactly this one.
inline constexpr std::string_view kLineEnd = "\r\n";

// Replaces the data file with exactly these bytes, so that a reader sees either the old file
// whole or the new one whole. A link named like the file is followed and stays a link, but only a
// link that the user (or root) made in a folder that nobody else may write (a run's own writes,
// WriteOwnText, follow it only to the file that the run found there or last wrote); anything but
// a regular file at the end of it is left alone and the write fails. The replacement keeps the
// old file's permissions (less setuid and setgid), owner, group and extended attributes as far as
// the system lets it. Any failure leaves the old file as it was and, where the folder lets it go,
// no file behind.
WriteResult WriteDataFile(std::span<const std::string_view> pieces);
inline WriteResult WriteDataFile(std::string_view bytes) {
    return WriteDataFile(std::span<const std::string_view>(&bytes, 1));
}

// Writes a text of this run's own as the data file, from its pieces: `witness`, if any, hears of
// it before and after, and the record of the run's writes follows. A write that a witness did not
// hear of is made only if `evenUnheard`.
WriteResult WriteOwnText(RunWrites &writes, WriteWitness *witness, const SharedText &text,
                         bool evenUnheard = false);

// Follows the begun record that the data file carries as its mark, where the mark is the file's
// own (the record names that very file): a write of which the journal kept no synced record, or
// whose end it did not keep, may have put it there.
void FollowDataFileMark(RunWrites &writes);

// The start-up content's fingerprint, worked out once: a large file's costs as much as reading it.
const Fingerprint &StartUpFingerprint(RunWrites &writes);

// Puts the start-up content back if some Apply wrote the data file and the file still holds a
// text that this run put there; `witness`, if any, hears of the write.
RestoreResult RestoreDataFile(RunWrites &writes, WriteWitness *witness);
// The same for the program's state and its witness.
inline RestoreResult RestoreDataFile(AppState &state) {
    return RestoreDataFile(state.writes, state.witness);
}

} // namespace tavrelpd
