// What a keystroke costs the window's live readings: the width meter's, and the calculator
// preview's when it is open, for descriptions of 10 to 1,000 characters. Each iteration changes
// the description as a keystroke does and draws the reading anew, offscreen. Prints Google
// Benchmark's figures, then the preview's against the meter's.

#include "description_text.h"
#include "shell_preview.h"
#include "width_meter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>
#include <map>

namespace {

using namespace tavrelpd;

QString Description(std::int64_t length, int keystroke) {
    QString text(length, QLatin1Char('a'));
    text[length - 1] = keystroke % 2 == 0 ? QLatin1Char('b') : QLatin1Char('m');
    return text;
}

void Draw(QWidget &widget, QImage &image) {
    QPainter painter(&image);
    widget.render(&painter);
}

void Meter(benchmark::State &state) {
    QLineEdit box;
    box.resize(269, 19);
    auto *meter = new WidthMeter(box, QString());
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    int keystroke = 0;
    for (auto _ : state) {
        box.setText(Description(state.range(0), ++keystroke));
        Draw(*meter, image);
    }
}

void Preview(benchmark::State &state) {
    QWidget owner;
    ShellPreview preview(owner);
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    int keystroke = 0;
    for (auto _ : state) {
        preview.Show(ToDescriptionText(Description(state.range(0), ++keystroke)).bytes);
        Draw(preview, image);
    }
}

BENCHMARK(Meter)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Preview)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.aggregate_name.empty() || run.aggregate_name == "median") {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %12s\n", "length", "preview x meter");
        for (const char *length : {"10", "100", "1000"}) {
            const auto meter = times_.find(std::string("Meter/") + length);
            const auto preview = times_.find(std::string("Preview/") + length);
            if (meter != times_.end() && preview != times_.end()) {
                std::printf("%-24s %12.2f\n", length, preview->second / meter->second);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
