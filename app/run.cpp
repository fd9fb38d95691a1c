/*
 * Carries a run from its locked folder to its end, and settles what an earlier run left undone.
 * Begin settles the old journal, loads the files, then sets up a new journal and the guardian
 * before it makes the run the witness of writes. Before and After pass word of a write to both,
 * and Settled dismisses both once nothing is left to undo. SettleJournals does the settling alone,
 * for one folder or for the journals it finds beside the locks. Both ways change the process's
 * working folder.
 */
#include "run.h"

#include "exit_status.h"
#include "tell.h"

#include "tavrelpd/leftovers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace tavrelpd {
namespace {

// An earlier run killed while it replaced the data file left its new file behind.
void TellOfLeftovers(const std::vector<Leftover> &leftovers) {
    for (const Leftover &leftover : leftovers) {
        const std::string left = Quoted(leftover.name) +
                                 ", left by an earlier run that was killed while it wrote "
                                 "tavrel.dat";
        if (std::holds_alternative<std::monostate>(leftover.fate)) {
            Tell("removed " + left + "; it held what tavrel.dat holds");
        } else if (const auto *saved = std::get_if<Saved>(&leftover.fate)) {
            Tell("removed " + left + "; what it held is saved in " + Quoted(saved->path));
        } else {
            Tell("kept " + left + ", for what it holds could not be saved elsewhere: " +
                 std::get<NotSaved>(leftover.fate).reason);
        }
    }
}

// The journal of one folder, where no copy works: a copy that does settles its own at its end.
// `expected`, when given, is the journal that led here, which the folder must still be.
int SettleJournalOf(const std::string &folder, const std::string &expected = {}) {
    // Held until this function returns, so no copy of this user's can start in the folder while
    // its journal is being settled.
    LockResult lock = LockFolder(folder);
    if (std::holds_alternative<InUse>(lock)) {
        return kEndedWell;
    }
    if (const auto *cannot = std::get_if<CannotLock>(&lock)) {
        return Say(kDataFileNotRestored,
                   cannot->reason + (expected.empty() ? "" : "; its journal is kept"));
    }
    const auto &locked = std::get<Locked>(lock);
    // The journal's name comes from the folder's device and inode. If the folder was moved and
    // another made at its path, the names differ, and settling would put one folder's text into
    // the other's data file.
    if (!expected.empty() && locked.journalName != expected) {
        return Say(kDataFileNotRestored, Quoted(folder) +
                                             " is another folder now than the one whose journal "
                                             "named it; the journal is kept");
    }
    // Must come before WholePath below, which asks for the working folder.
    if (::fchdir(locked.folder.get()) != 0) {
        return Say(kDataFileNotRestored, "cannot work in " + Quoted(folder));
    }
    const EarlierRunSettled settled = SettleEarlierRun(locked.place.get(), locked.journalName,
                                                       {WholePath(), UsualRecoveryPlaces()});
    return Say(settled.settled ? kEndedWell : kDataFileNotRestored, settled.line);
}

} // namespace

int SettleJournals(const std::optional<std::string> &folder) {
    if (folder) {
        return SettleJournalOf(*folder);
    }
    auto opened = OpenLockPlace();
    if (const auto *cannot = std::get_if<CannotLock>(&opened)) {
        return Say(kDataFileNotRestored, cannot->reason);
    }
    const auto &[path, place] = std::get<std::pair<std::string, FileDescriptor>>(opened);
    int status = kEndedWell;
    std::error_code unreadable;
    for (const auto &entry : std::filesystem::directory_iterator(path, unreadable)) {
        const std::string name = entry.path().filename().string();
        // Locks and end notes share this folder and prefix. The suffix also leaves out journals
        // set aside as ".journal.unreadable".
        if (!name.starts_with("tavrelpd-") || !name.ends_with(".journal")) {
            continue;
        }
        // Read here without the folder's lock, just to learn which folder it belongs to.
        // SettleEarlierRun reads it again once the lock is held, since a copy may have changed or
        // removed it meanwhile.
        const FoundJournal found = ReadJournal(place.get(), name);
        if (const auto *hot = std::get_if<HotJournal>(&found)) {
            // Keeps the highest status met rather than the last one, and goes on to the other
            // journals after a failure.
            status = std::max(status, SettleJournalOf(hot->dataFolder, name));
        }
    }
    return status;
}

// A path too long for the buffer doubles it, from 4096 to 8192 and so on. Any other error, such as
// a working folder that has been removed, gives ".".
std::string WholePath() {
    std::string path(4096, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) {
            return ".";
        }
        path.resize(path.size() * 2);
    }
    // Cuts the string at the null getcwd wrote; otherwise the unused zeros would stay part of the
    // path.
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
}

// Both callers hold the folder's lock and have made it the working folder. The result says whether
// a run may go on from here, what to tell the user, and which texts the earlier run worked with.
// When `settled` is false, the journal stays for another attempt.
EarlierRunSettled SettleEarlierRun(int place, const std::string &name, const RunPlace &runPlace) {
    const FoundJournal found = ReadJournal(place, name);
    if (std::holds_alternative<NoJournal>(found)) {
        return {true, {}, {}};
    }
    const std::string earlier = "an earlier run in " + Quoted(runPlace.folder) +
                                " did not end as it should (it and its guardian were stopped "
                                "together, or the system went down)";
    if (const auto *bad = std::get_if<BadJournal>(&found)) {
        // Moving the journal aside frees its name for the next run's journal while its bytes are
        // kept. This counts as settled, so an unreadable journal does not stop the program from
        // starting.
        const std::string aside = name + ".unreadable";
        ::renameat(place, name.c_str(), place, aside.c_str());
        return {true,
                earlier + ", and left a journal that cannot be read (" + bad->reason +
                    "); it is kept as " + Quoted(aside),
                {}};
    }
    const auto &hot = std::get<HotJournal>(found);
    // The start-up text, the last one written and the one being written when the run stopped,
    // where there are such. With a finished write and none pending, that makes two fingerprints.
    // Begin passes them to ClearLeftovers.
    std::vector<Fingerprint> texts{FingerprintOf(hot.startUp)};
    for (const auto &text : {hot.writes.written, hot.writes.pending}) {
        if (text) {
            texts.push_back(*text);
        }
    }
    // The earlier run's state is gone, so one is rebuilt from its journal: the text it started
    // with and the writes it recorded.
    AppState state;
    state.txtTavrel = SharedText(std::string_view(hot.startUp));
    state.txtWritten = hot.writes;
    const Settlement settlement = SettleDataFile(state, runPlace, IfNotBack::KeepJournal);
    if (!settlement.status) {
        return {false, earlier + "; " + settlement.line, texts};
    }
    // Only after the data file is settled: if the journal went first, a crash in between would
    // lose the start-up content it holds.
    RemoveJournal(place, name);
    if (settlement.putBack) {
        return {true, earlier + "; its journal put the start-up content of tavrel.dat back", texts};
    }
    // With nothing put back and nothing to say, the line stays empty and Begin tells the user
    // nothing.
    return {true, settlement.line.empty() ? std::string() : earlier + "; " + settlement.line,
            texts};
}

// The callback captures this object's address, so a Run must not move. Begin makes it on the heap
// and passes only the pointer on.
Run::Run(Locked locked, RunPlace place)
    : locked_(std::move(locked)), place_(std::move(place)),
      end_(state_, place_, [this](const Settlement &settlement) { Settled(settlement); }) {}

Run::~Run() = default;

std::variant<std::unique_ptr<Run>, Run::Refused> Run::Begin(Locked locked) {
    // From here on every file is read and written in that folder, by the names it holds.
    if (::fchdir(locked.folder.get()) != 0) {
        return Refused{kBadCommandLine,
                       "cannot work in the folder: " + std::string(std::strerror(errno))};
    }
    std::unique_ptr<Run> run(
        new Run(std::move(locked), RunPlace{WholePath(), UsualRecoveryPlaces()}));
    const EarlierRunSettled earlier =
        SettleEarlierRun(run->locked_.place.get(), run->locked_.journalName, run->place_);
    if (!earlier.settled) {
        return Refused{kCannotKeepSafe, earlier.line +
                                            "; not starting, for this run would take "
                                            "the earlier run's text for tavrel.dat's own"};
    }
    // Taken after the refusal above, so a start that is refused there leaves the note for the next
    // one.
    const std::optional<std::string> lastEnd =
        TakeEndNote(run->locked_.place.get(), run->locked_.endNoteName);
    for (const std::string &said :
         {lastEnd ? "when the last run here ended: " + *lastEnd : std::string(), earlier.line}) {
        if (!said.empty()) {
            Tell(said);
            run->earlierRun_ += (run->earlierRun_.empty() ? "" : "; ") + said;
        }
    }
    // Must follow the settling above, or this run would load the earlier run's text as its
    // start-up content. The leftovers, the journal and the guardian below all use what is loaded
    // here.
    run->loaded_.loaded = LoadDataFiles(run->state_, run->loaded_.readme);
    TellOfLeftovers(ClearLeftovers(run->place_.recovery, run->place_.folder, run->state_.txtTavrel,
                                   earlier.texts));
    run->journal_.emplace(run->locked_.place.get(), run->locked_.journalName, run->place_.folder,
                          run->state_.txtTavrel);

    // The guardian is given the lock's and the folder's descriptors, so the folder stays locked
    // even if this program dies first.
    auto started = Guardian::Start(run->state_, run->place_,
                                   {run->locked_.lock.get(), run->locked_.folder.get()},
                                   {run->locked_.place.get(), run->locked_.journalName,
                                    run->locked_.endNoteName, run->locked_.socketPath});
    if (const auto *failed = std::get_if<std::string>(&started)) {
        return Refused{kCannotKeepSafe, *failed + "; not starting, for a crash would then leave "
                                                  "the data file changed"};
    }
    run->guardian_ = std::move(std::get<std::unique_ptr<Guardian>>(started));
    // Set last, because Before and After use journal_ and guardian_ without checking that they
    // exist.
    run->state_.witness = run.get();
    return run;
}

ApplyOutcome Run::Apply(std::string_view description) {
    // Once the run has ended, its journal and guardian are gone, and nothing would undo a further
    // write.
    if (HasEnded()) {
        return WriteFailed{"the run has ended"};
    }
    return ApplyDescription(state_, description);
}

// The journal first, durably, so that what undoes the write is on disk before it; then the
// guardian.
std::optional<std::string> Run::Before(const Fingerprint &text) {
    if (std::optional<std::string> refused = journal_->Before(text)) {
        return refused;
    }
    if (std::optional<std::string> refused = guardian_->Before(text)) {
        // The journal has already noted the write as coming, so it must hear that it will not
        // happen.
        journal_->After(false);
        return refused;
    }
    return std::nullopt;
}

void Run::After(bool written) {
    journal_->After(written);
    guardian_->After(written);
}

// Settled: nothing is left to undo, and the guardian may go. What the user must know of it is
// said again at the next start there, in the window.
void Run::Settled(const Settlement &settlement) {
    // The guardian is dismissed last: until then, it is still there to finish if the program dies
    // between these steps.
    if (!settlement.line.empty()) {
        LeaveEndNote(locked_.place.get(), locked_.endNoteName, settlement.line);
    }
    journal_->Remove();
    guardian_->Ended();
}

} // namespace tavrelpd
