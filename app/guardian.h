#pragma once

#include "run_place.h"

#include "tavrelpd/app_state.h"
#include "tavrelpd/file_descriptor.h"
#include "tavrelpd/write_record.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace tavrelpd {

// A small process of the program's own that ends the run when the program cannot: a kill, a
// crash, the out-of-memory killer, a toolkit that ends the process at once when its display goes.
// It starts before the toolkit, with the run's state and the folder's locks, in a session of its
// own and deaf to the signals that end programs, and hears of every write the program makes. If
// the program goes without saying that the run has ended, the guardian does the end of the run
// itself, with the same code, and only then lets the folder go. It acts only once the program's
// main thread, which alone writes the data file, has ended for good (a robust mutex that the
// thread holds tells it, before the program's memory is taken down); the run's other files wait
// for the whole program to be gone. It uses nothing but the core and the system's own calls.
class Guardian final : public WriteWitness {
public:
    // What the run leaves that the guardian tidies once it has settled the run: the journal,
    // which goes, the note of what it did, and the socket second copies asked through.
    struct RunFiles {
        int folder; // of the journal and the note
        std::string journal;
        std::string endNote;
        std::optional<std::string> socket;
    };

    // Starts the guardian; it keeps `held` open for as long as it lives, the run files' folder
    // with them. Returns why it could not.
    static std::variant<std::unique_ptr<Guardian>, std::string> Start(const AppState &state,
                                                                      const RunPlace &place,
                                                                      std::vector<int> held,
                                                                      const RunFiles &files);

    ~Guardian() override;
    Guardian(const Guardian &) = delete;
    Guardian &operator=(const Guardian &) = delete;

    std::optional<std::string> Before(const Fingerprint &text, const FileIdentity &file,
                                      bool needsNoSync) override;
    void After(bool written) override;

    // The run has ended as it should: the guardian goes, and hears of no write any more, so none
    // is made.
    void Ended();

private:
    Guardian(pid_t process, FileDescriptor pipe) : process_(process), pipe_(std::move(pipe)) {}
    bool Send(const WriteRecord &record);
    void Reap();

    pid_t process_;
    FileDescriptor pipe_;
};

} // namespace tavrelpd
