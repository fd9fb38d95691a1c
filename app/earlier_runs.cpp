#include "earlier_runs.h"

#include "end_of_run.h"
#include "exit_status.h"
#include "tell.h"

#include "tavrelpd/journal.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <unistd.h>

namespace tavrelpd {
namespace {

std::vector<std::string> JournalsIn(const std::string &placePath) {
    std::vector<std::string> names;
    std::error_code unreadable;
    for (const auto &entry : std::filesystem::directory_iterator(placePath, unreadable)) {
        std::string name = entry.path().filename().string();
        if (IsJournalName(name)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string EarlierRunIn(const RunPlace &runPlace) {
    return "an earlier run in " + Quoted(runPlace.folder) +
           " did not end as it should (it and its guardian were stopped together, or the system "
           "went down)";
}

// A journal that cannot be read may hold the only copy of a start-up content: it stays where it
// is, and the user is told how to see to it.
std::string KeptJournal(const std::string &path, const std::string &reason) {
    return "its journal " + Quoted(path) + " cannot be read back (" + reason +
           "), and may hold the only copy of tavrel.dat's start-up content, so it is kept; "
           "look at tavrel.dat and put it right by hand if it needs it, then remove the journal "
           "(rm " +
           Quoted(path) + ") to start here again";
}

void Join(EarlierRunSettled &all, EarlierRunSettled one) {
    all.settled = all.settled && one.settled;
    if (!one.line.empty()) {
        all.line += (all.line.empty() ? "" : "; ") + one.line;
    }
    all.texts.insert(all.texts.end(), one.texts.begin(), one.texts.end());
}

// The journal names the current folder as its data folder.
bool NamesThisFolder(int place, const std::string &name, const RunPlace &runPlace) {
    const FoundJournal found = ReadJournal(place, name);
    const auto *hot = std::get_if<HotJournal>(&found);
    return hot != nullptr && hot->dataFolder == runPlace.folder;
}

// The journals of one folder, where no copy works: a copy that does settles its own at its end.
int SettleJournalsOf(const std::string &folder) {
    LockResult lock = LockFolder(folder);
    if (std::holds_alternative<InUse>(lock)) {
        return kEndedWell;
    }
    if (const auto *cannot = std::get_if<CannotLock>(&lock)) {
        return Say(kDataFileNotRestored, cannot->reason + "; its journal is kept");
    }
    const auto &locked = std::get<Locked>(lock);
    if (::fchdir(locked.folder.get()) != 0) {
        return Say(kDataFileNotRestored, "cannot work in " + Quoted(folder));
    }
    const EarlierRunSettled settled =
        SettleEarlierRuns(locked, {WholePath(), UsualRecoveryPlaces()});
    return Say(settled.settled ? kEndedWell : kDataFileNotRestored, settled.line);
}

} // namespace

EarlierRunSettled SettleEarlierRun(int place, const std::string &placePath, const std::string &name,
                                   const RunPlace &runPlace) {
    const FoundJournal found = ReadJournal(place, name);
    if (std::holds_alternative<NoJournal>(found)) {
        return {true, {}, {}};
    }
    const std::string earlier = EarlierRunIn(runPlace);
    if (const auto *bad = std::get_if<BadJournal>(&found)) {
        return {false, earlier + "; " + KeptJournal(placePath + "/" + name, bad->reason), {}};
    }
    auto writes = std::get<HotJournal>(found).writes;
    FollowDataFileMark(writes);
    std::vector<Fingerprint> texts{StartUpFingerprint(writes)};
    for (const auto &text : {writes.texts.written, writes.texts.pending}) {
        if (text) {
            texts.push_back(*text);
        }
    }
    WriteWitness *const nobody = nullptr; // nothing but the journal itself follows this end
    const Settlement settlement =
        EndOfRun(writes, nobody, runPlace).EndWithoutTheUser(KeptBy::Journal);
    if (!settlement.status) {
        return {false, earlier + "; " + settlement.line, texts};
    }
    RemoveJournal(place, name);
    if (settlement.putBack) {
        return {true, earlier + "; its journal put the start-up content of tavrel.dat back", texts};
    }
    return {true, settlement.line.empty() ? std::string() : earlier + "; " + settlement.line,
            texts};
}

EarlierRunSettled SettleEarlierRuns(const Locked &locked, const RunPlace &runPlace) {
    const int place = locked.place.get();
    EarlierRunSettled all = SettleEarlierRun(place, locked.placePath, locked.journalName, runPlace);
    for (const std::string &name : JournalsIn(locked.placePath)) {
        if (name == locked.journalName || !NamesThisFolder(place, name, runPlace)) {
            continue;
        }
        // Held while it is settled; one that a copy holds is that copy's, which settles it.
        const std::optional<FileDescriptor> nobodys = HoldLockOfJournal(place, name);
        if (!nobodys) {
            continue;
        }
        EarlierRunSettled settled = SettleEarlierRun(place, locked.placePath, name, runPlace);
        if (settled.line.empty()) {
            settled.line = EarlierRunIn(runPlace) +
                           "; its journal named the folder by its path alone (its disk has "
                           "another device number now, or the folder was made anew), and "
                           "tavrel.dat is as that run found it";
        }
        Join(all, std::move(settled));
    }
    return all;
}

int SettleJournals(const std::optional<std::string> &folder) {
    if (folder) {
        return SettleJournalsOf(*folder);
    }
    auto opened = OpenLockPlace();
    if (const auto *cannot = std::get_if<CannotLock>(&opened)) {
        return Say(kDataFileNotRestored, cannot->reason);
    }
    const auto &[path, place] = std::get<std::pair<std::string, FileDescriptor>>(opened);
    int status = kEndedWell;
    std::set<std::string> folders;
    for (const std::string &name : JournalsIn(path)) {
        const FoundJournal found = ReadJournal(place.get(), name);
        if (const auto *hot = std::get_if<HotJournal>(&found)) {
            folders.insert(hot->dataFolder);
        } else if (const auto *bad = std::get_if<BadJournal>(&found)) {
            status = std::max(
                status, Say(kDataFileNotRestored, "an earlier run did not end as it should; " +
                                                      KeptJournal(path + "/" + name, bad->reason)));
        }
    }
    for (const std::string &dataFolder : folders) {
        status = std::max(status, SettleJournalsOf(dataFolder));
    }
    return status;
}

} // namespace tavrelpd
