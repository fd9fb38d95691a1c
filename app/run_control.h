#pragma once

#include "tavrelpd/apply_description.h"
#include "tavrelpd/data_files.h"
#include "tavrelpd/shared_text.h"

#include <string>
#include <string_view>

namespace tavrelpd {

// What a run's start-up load found, for its window to show.
struct LoadedFolder {
    std::string readme;
    LoadResult loaded;
};

// What the main window may ask of the run it shows. The run owns the state, the data file and
// the end; the window only shows them and passes on what the user does.
class RunControl {
public:
    virtual ~RunControl() = default;

    virtual ApplyOutcome Apply(std::string_view description) = 0;
    // The working data text: what the last Apply wrote, or before any Apply the start-up content.
    virtual SharedText DataText() const = 0;
    // The user ends the run: false while the window must stay, the start-up content neither back
    // nor saved.
    virtual bool UserEnds() = 0;
    // Once it has ended, no Apply writes again.
    virtual bool HasEnded() const = 0;
};

} // namespace tavrelpd
