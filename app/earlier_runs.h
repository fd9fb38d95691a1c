#pragma once

#include "one_copy.h"
#include "run_place.h"

#include "tavrelpd/fingerprint.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrelpd {

// What came of the journals that earlier runs in a folder left, found at the start of a run
// there: `settled`, or one is kept and the run must not start; and what the user must hear of
// them, if anything.
struct EarlierRunSettled {
    bool settled;
    std::string line;
    std::vector<Fingerprint> texts; // the earlier runs' own, and their start-up contents
};

// Settles the journal `name` in the folder of journals `place` (whose path is `placePath`), for
// the data folder that the current folder is: the data file still holds a text that the earlier
// run wrote, or was writing, and gets its start-up content back; it holds anything else, and is
// left so, the start-up content saved in a recovery file. A journal that cannot be read, or whose
// start-up content fails its check, is kept and named, and nothing is settled.
EarlierRunSettled SettleEarlierRun(int place, const std::string &placePath, const std::string &name,
                                   const RunPlace &runPlace);

// Settles every journal that an earlier run left for the folder that `locked` holds and the
// current folder is: the one of its name, and any other that names the same folder and that no
// copy holds, as after the folder's device changed its number (a disk mounted again elsewhere).
EarlierRunSettled SettleEarlierRuns(const Locked &locked, const RunPlace &runPlace);

// Settles, without a window, the journals of `folder`, or of every folder that has one: each left
// by a run that did not end as it should, and that no copy works on. The exit status: whether
// every journal found could be settled.
int SettleJournals(const std::optional<std::string> &folder);

} // namespace tavrelpd
