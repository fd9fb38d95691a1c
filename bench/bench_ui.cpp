// What a keystroke costs in the description box, for descriptions of 10 to 1,000 characters: a
// bare line edit (the anchor), the box with its width meter, the box with the meter and the
// calculator preview open, and the box of the program's own main window, opened on a folder of
// Tavrel's files as the program opens it (meter, recent descriptions and all). Each iteration is a
// real key event, a character typed or taken back by Backspace in turn, sent to the box as the
// window system's would be, and the box (and the preview) drawn anew, offscreen. Prints Google
// Benchmark's figures, then each against the bare line edit.

#include "description_text.h"
#include "frm_tavrelpd.h"
#include "shell_preview.h"
#include "width_meter.h"

#include "window_test.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace tavrelpd;

enum class Readings { None, Meter, MeterAndPreview };

// Both kept out of line, so that callgrind tells what a keystroke and a drawing cost apart.
[[gnu::noinline]] void Draw(QWidget &widget, QImage &image) {
    QPainter painter(&image);
    widget.render(&painter);
}

// The keystroke of this iteration: an 'm' typed at the end, then taken back.
[[gnu::noinline]] void Keystroke(QLineEdit &box, int keystroke) {
    const bool typed = keystroke % 2 == 0;
    const int key = typed ? Qt::Key_M : Qt::Key_Backspace;
    const QString text = typed ? QStringLiteral("m") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&box, &press);
    QApplication::sendEvent(&box, &release);
}

void Typing(benchmark::State &state, Readings readings) {
    QWidget window;
    auto *box = new QLineEdit(QString(state.range(0) - 1, QLatin1Char('a')), &window);
    box->resize(269, 19);
    box->setMaxLength(INT_MAX);
    box->setFocus();
    box->end(false);
    if (readings != Readings::None) {
        new WidthMeter(*box, QString());
    }
    std::unique_ptr<ShellPreview> preview;
    if (readings == Readings::MeterAndPreview) {
        preview = std::make_unique<ShellPreview>(window);
        QObject::connect(
            box, &QLineEdit::textChanged, preview.get(),
            [&preview](const QString &text) { preview->Show(ToDescriptionText(text).bytes); });
    }
    QImage boxImage(box->size(), QImage::Format_ARGB32_Premultiplied);
    QImage previewImage(preview ? preview->size() : QSize(1, 1),
                        QImage::Format_ARGB32_Premultiplied);
    int keystroke = 0;
    for (auto _ : state) {
        Keystroke(*box, ++keystroke);
        Draw(*box, boxImage);
        if (preview) {
            Draw(*preview, previewImage);
        }
    }
    // The length the last keystroke left: the description's, or one less.
    state.counters["length"] = static_cast<double>(box->text().size());
}

// The same keystrokes in the main window's own box, the window opened on a scratch folder of
// Tavrel's files; the box drawn anew as above.
void MainWindow(benchmark::State &state) {
    testing::WindowFixture fixture;
    fixture.SetUp();
    frmTavrelPD &window = fixture.Open();
    QLineEdit &box = *fixture.Box();
    box.setText(QString(state.range(0) - 1, QLatin1Char('a')));
    box.setFocus();
    box.end(false);
    QImage boxImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    int keystroke = 0;
    for (auto _ : state) {
        Keystroke(box, ++keystroke);
        Draw(box, boxImage);
    }
    state.counters["length"] = static_cast<double>(box.text().size());
    window.hide();
    fixture.TearDown();
}

void BareLineEdit(benchmark::State &state) {
    Typing(state, Readings::None);
}
void Meter(benchmark::State &state) {
    Typing(state, Readings::Meter);
}
void MeterAndPreview(benchmark::State &state) {
    Typing(state, Readings::MeterAndPreview);
}

BENCHMARK(BareLineEdit)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Meter)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeterAndPreview)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MainWindow)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMicrosecond);

// Each figure against the bare line edit's of the same length: medians, and means beside them
// where there are repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.aggregate_name.empty() || run.aggregate_name == "median") {
                medians_[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.aggregate_name == "mean") {
                means_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %14s %10s\n", "keystroke", "x bare edit", "(means)");
        for (const char *family : {"Meter", "MeterAndPreview", "MainWindow"}) {
            for (const char *length : {"10", "100", "1000"}) {
                const std::string name = std::string(family) + "/" + length;
                const std::string bare = std::string("BareLineEdit/") + length;
                if (medians_.count(name) == 0 || medians_.count(bare) == 0) {
                    continue;
                }
                std::printf("%-28s %14.2f", name.c_str(), medians_[name] / medians_[bare]);
                if (means_.count(name) != 0 && means_.count(bare) != 0) {
                    std::printf(" %10.2f", means_[name] / means_[bare]);
                }
                std::printf("\n");
            }
        }
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> means_;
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
