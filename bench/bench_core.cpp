// Speed of the description core beside the plainest code that does the same work: measuring
// beside one pass over the bytes, Apply beside a durable replacement of the same bytes (write,
// fsync, rename, and the folder's fsync, which makes the rename itself durable), Apply with the
// run's journal as the program makes it, and the end of a run beside the start-up content put
// back by such a replacement. Each size's
// baseline runs right after its Apply, so that a machine that slows down as the run goes on
// weighs on both alike. Prints Google Benchmark's figures, then each ratio to its baseline, then
// the peak memory of an Apply of a 200 MB template.

#include "tavrelpd/apply_description.h"
#include "tavrelpd/data_files.h"
#include "tavrelpd/journal.h"

#include "process_status.h"
#include "scratch_directory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace tavrelpd;

std::string Description(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(strWidthClasses[3][i % strWidthClasses[3].size()]);
    }
    return text;
}

void Measure(benchmark::State &state) {
    const std::string text = Description(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(MeasureDescription(text));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void MeasureBaseline(benchmark::State &state) {
    const std::string text = Description(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const char character : text) {
            sum += static_cast<unsigned char>(character);
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

std::string Template(std::size_t size) {
    std::string text(size, 'x');
    text.replace(size / 2, kMarker.size(), kMarker);
    text.replace(size - 2, 2, "\r\n");
    return text;
}

AppState StateWithTemplate(std::size_t size) {
    AppState app;
    app.txtTavrelPD = SharedText(std::string_view(Template(size)));
    app.txtOldDscrptn = kMarker;
    app.writes.startUp = SharedText(std::string_view("start-up\r\n"));
    app.txtData = app.txtTavrel();
    return app;
}

// One Apply in a benchmark's loop; false, and the benchmark ended with an error, if it did not
// write.
bool Applied(benchmark::State &state, AppState &app) {
    if (std::holds_alternative<Written>(ApplyDescription(app, "Hello world"))) {
        return true;
    }
    state.SkipWithError("Apply did not write");
    return false;
}

void Apply(benchmark::State &state) {
    // Apply and its baseline each work in a fresh folder of their own.
    const tavrelpd::testing::ScratchDirectory folder;
    AppState app = StateWithTemplate(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (!Applied(state, app)) {
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A durable replacement of tavrel.dat by hand: write, fsync, rename, and the folder's fsync.
bool ReplacedByHand(const std::string &bytes, int directory) {
    const int fd = ::open("tavrel.dat.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return written && ::rename("tavrel.dat.tmp", "tavrel.dat") == 0 && ::fsync(directory) == 0;
}

void ApplyBaseline(benchmark::State &state) {
    const tavrelpd::testing::ScratchDirectory folder;
    const std::string bytes = Template(static_cast<std::size_t>(state.range(0)));
    const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        if (!ReplacedByHand(bytes, directory)) {
            state.SkipWithError("baseline write failed");
            break;
        }
    }
    ::close(directory);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Apply as the program makes it, its journal told first. The journal, with the start-up content
// (here as large as the template, as a converter's data file made from it is), is made ahead, as
// the run starts, untimed, as the user types; each Apply, the first too, adds a small record to it.
AppState StateWithAStartUpOfTheTemplatesSize(std::size_t size) {
    AppState app = StateWithTemplate(size);
    app.writes.startUp = SharedText(std::string_view(Template(size)));
    return app;
}

void FirstApplyJournaled(benchmark::State &state) {
    const tavrelpd::testing::ScratchDirectory folder;
    AppState app = StateWithAStartUpOfTheTemplatesSize(static_cast<std::size_t>(state.range(0)));
    const int place = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        state.PauseTiming();
        Journal journal(place, "run.journal", "folder", app.writes);
        journal.MakeAhead();
        // It takes its name once it is whole on disk.
        while (::faccessat(place, "run.journal", F_OK, 0) != 0) {
            std::this_thread::yield();
        }
        state.ResumeTiming();
        app.witness = &journal;
        if (!Applied(state, app)) {
            break;
        }
        state.PauseTiming();
        journal.Remove();
        state.ResumeTiming();
    }
    ::close(place);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ApplyJournaled(benchmark::State &state) {
    const tavrelpd::testing::ScratchDirectory folder;
    AppState app = StateWithAStartUpOfTheTemplatesSize(static_cast<std::size_t>(state.range(0)));
    const int place = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Journal journal(place, "run.journal", "folder", app.writes);
    app.witness = &journal;
    Applied(state, app);
    for (auto _ : state) {
        if (!Applied(state, app)) {
            break;
        }
    }
    journal.Remove();
    ::close(place);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The peak resident memory since the last reset, in bytes.
std::size_t PeakMemory() {
    return tavrelpd::testing::StatusBytes("VmHWM:");
}

void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The end of a run that applied: the start-up content, as large as the template, put back over
// the applied text. Each iteration applies first, untimed.
void EndOfRun(benchmark::State &state) {
    const tavrelpd::testing::ScratchDirectory folder;
    AppState app = StateWithAStartUpOfTheTemplatesSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const bool applied = Applied(state, app);
        state.ResumeTiming();
        if (!applied) {
            break;
        }
        if (!std::holds_alternative<Written>(RestoreDataFile(app))) {
            state.SkipWithError("the end did not put the start-up content back");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same by hand: the applied text written, untimed, then the start-up content put back by a
// durable replacement.
void EndOfRunBaseline(benchmark::State &state) {
    const tavrelpd::testing::ScratchDirectory folder;
    const std::string startUp = Template(static_cast<std::size_t>(state.range(0)));
    std::string applied = startUp;
    applied.replace(applied.find(kMarker), kMarker.size(), "Hello world");
    const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        state.PauseTiming();
        const bool written = ReplacedByHand(applied, directory);
        state.ResumeTiming();
        if (!written || !ReplacedByHand(startUp, directory)) {
            state.SkipWithError("baseline write failed");
            break;
        }
    }
    ::close(directory);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// What one Apply of a 200 MB template holds at its peak, in data texts of its size beyond the
// template and the start-up content: none, for the text is written from the template's own bytes.
void ApplyPeakMemory(benchmark::State &state) {
    const tavrelpd::testing::ScratchDirectory folder;
    constexpr std::size_t kSize = 200 << 20;
    AppState app = StateWithTemplate(kSize);
    ApplyDescription(app, "First");
    for (auto _ : state) {
        ResetPeakMemory();
        const std::size_t before = PeakMemory(); // the template and the working text
        ApplyDescription(app, "Second");
        const double peak = static_cast<double>(PeakMemory());
        state.counters["peak_MiB"] = peak / (1 << 20);
        state.counters["more_texts"] =
            (peak - static_cast<double>(before)) / static_cast<double>(kSize);
    }
}

void RegisterBenchmarks() {
    for (const std::int64_t length : {10, 100, 1'000, 10'000, 100'000}) {
        benchmark::RegisterBenchmark("Measure", Measure)->Arg(length);
        benchmark::RegisterBenchmark("MeasureBaseline", MeasureBaseline)->Arg(length);
    }
    for (const std::int64_t size : {1LL << 10, 4LL << 10, 16LL << 10, 64LL << 10, 256LL << 10,
                                    1LL << 20, 4LL << 20, 16LL << 20, 64LL << 20, 256LL << 20}) {
        for (const auto &[name, function] : {std::pair{"Apply", &Apply},
                                             {"FirstApplyJournaled", &FirstApplyJournaled},
                                             {"ApplyJournaled", &ApplyJournaled},
                                             {"ApplyBaseline", &ApplyBaseline},
                                             {"EndOfRun", &EndOfRun},
                                             {"EndOfRunBaseline", &EndOfRunBaseline}}) {
            benchmark::RegisterBenchmark(name, function)->Arg(size)->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("ApplyPeakMemory", ApplyPeakMemory)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// The usual console table, then every figure set against its baseline of the same size, paired:
// each repetition against the baseline's repetition of the same number, which random interleaving
// runs in the same round, and the median of those ratios with their range.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The table shows the repetitions' aggregates only, where there are some; the repetitions
    // themselves are kept for their pairs, so do not pass --benchmark_report_aggregates_only.
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            if (!run.aggregate_name.empty() || run.repetitions <= 1) {
                shown.push_back(run);
            }
        }
        ConsoleReporter::ReportRuns(shown);
        for (const Run &run : runs) {
            if (!run.aggregate_name.empty()) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (times_.count(name) == 0) {
                order_.push_back(name);
            }
            std::vector<double> &times = times_[name];
            const auto repetition = static_cast<std::size_t>(run.repetition_index);
            times.resize(std::max(times.size(), repetition + 1));
            times[repetition] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %12s %18s\n", "benchmark", "x baseline", "(range, paired)");
        for (const std::string &name : order_) {
            const std::size_t slash = name.find('/');
            if (slash == std::string::npos) {
                continue;
            }
            const std::string family = name.substr(0, slash);
            if (family.ends_with("Baseline")) {
                continue;
            }
            const std::string baseline =
                (family.find("Apply") != std::string::npos ? "ApplyBaseline"
                                                           : family + "Baseline") +
                name.substr(slash);
            if (const auto found = times_.find(baseline); found != times_.end()) {
                PrintPaired(name, times_[name], found->second);
            }
        }
    }

private:
    static void PrintPaired(const std::string &name, const std::vector<double> &own,
                            const std::vector<double> &baseline) {
        std::vector<double> ratios;
        for (std::size_t repetition = 0; repetition < std::min(own.size(), baseline.size());
             ++repetition) {
            ratios.push_back(own[repetition] / baseline[repetition]);
        }
        if (ratios.empty()) {
            return;
        }
        std::sort(ratios.begin(), ratios.end());
        const std::size_t middle = ratios.size() / 2;
        const double median =
            ratios.size() % 2 == 1 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
        std::printf("%-28s %12.2f %8.2f-%-8.2f\n", name.c_str(), median, ratios.front(),
                    ratios.back());
    }

    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> times_;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RegisterBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
