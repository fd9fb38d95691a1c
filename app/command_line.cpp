#include "command_line.h"

#include "exit_status.h"
#include "tell.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace tavrelpd {
namespace {

void Print(const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

} // namespace

std::variant<WorkIn, Answered> ReadCommandLine(int argc, char *argv[]) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "Gives the next program that Tavrel converts a description for TI-86 shells."));
    // Qt's own help option would also offer Qt's options, which this program does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("main", "Shows this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FOLDER"),
        QCoreApplication::translate(
            "main", "Tavrel's folder, which holds tavrel.dat, TavrelPD.dat and TavrelPD.txt "
                    "(the current folder if none is given)."),
        QStringLiteral("[FOLDER]"));

    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    if (!parser.parse(arguments)) {
        Tell(parser.errorText());
        return Answered{kBadCommandLine};
    }
    if (parser.isSet(help)) {
        int onlyTheName = 1;
        const QCoreApplication application(onlyTheName, argv); // the help names the program
        Print(parser.helpText());
        return Answered{kEndedWell};
    }
    if (parser.isSet(version)) {
        Print(QStringLiteral("tavrelpd %1\n").arg(QCoreApplication::applicationVersion()));
        return Answered{kEndedWell};
    }
    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1) {
        Tell(QStringLiteral("one folder at most, not %1").arg(folders.size()));
        return Answered{kBadCommandLine};
    }
    return WorkIn{folders.value(0)};
}

} // namespace tavrelpd
