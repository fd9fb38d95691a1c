// Speed of the description core beside the plainest code that does the same amount of work:
// measuring beside one pass over the bytes, Apply beside one write, fsync and rename of the same
// bytes. Prints Google Benchmark's figures, then each ratio to its baseline.

#include "tavrelpd/apply_description.h"

#include "scratch_directory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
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

void Apply(benchmark::State &state) {
    // Apply and its baseline each work in a fresh folder of their own.
    tavrelpd::testing::ScratchDirectory folder;
    AppState app;
    app.txtTavrelPD = Template(static_cast<std::size_t>(state.range(0)));
    app.txtOldDscrptn = kMarker;
    for (auto _ : state) {
        if (!std::holds_alternative<Written>(ApplyDescription(app, "Hello world"))) {
            state.SkipWithError("Apply did not write");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ApplyBaseline(benchmark::State &state) {
    // Apply and its baseline each work in a fresh folder of their own.
    tavrelpd::testing::ScratchDirectory folder;
    const std::string bytes = Template(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const int fd = ::open("tavrel.dat.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const bool written =
            fd >= 0 &&
            ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            ::fsync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!written || ::rename("tavrel.dat.tmp", "tavrel.dat") != 0) {
            state.SkipWithError("baseline write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(Measure)->RangeMultiplier(10)->Range(10, 100'000);
BENCHMARK(MeasureBaseline)->RangeMultiplier(10)->Range(10, 100'000);
BENCHMARK(Apply)->RangeMultiplier(4)->Range(1 << 10, 16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(ApplyBaseline)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 16 << 20)
    ->Unit(benchmark::kMicrosecond);

// The usual console table, then every figure set against its baseline of the same size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions, the median stands for each; other aggregates have no ratio.
            if (!run.aggregate_name.empty() && run.aggregate_name != "median") {
                continue;
            }
            order_.push_back(run.benchmark_name());
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %12s\n", "benchmark", "x baseline");
        for (const std::string &name : order_) {
            const std::size_t slash = name.find('/');
            const std::string baseline = name.substr(0, slash) + "Baseline" + name.substr(slash);
            if (const auto found = times_.find(baseline); found != times_.end()) {
                std::printf("%-28s %12.2f\n", name.c_str(), times_[name] / found->second);
            }
        }
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
