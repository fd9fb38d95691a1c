#pragma once

// Displays of a test's own, for what happens only on a real one: an X server, and a headless
// Wayland compositor. Each can be killed, as a crashed desktop session goes.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "started_processes.h"

// Where the test command has installed what a display needs, a display that does not start
// fails the test; elsewhere it skips it.
#define TAVRELPD_NEED_DISPLAY(display, named)                                                      \
    do {                                                                                           \
        if (!(display).Running()) {                                                                \
            if (qEnvironmentVariableIsSet("TAVRELPD_REQUIRE_DISPLAYS")) {                          \
                QFAIL(named " does not start");                                                    \
            }                                                                                      \
            QSKIP("needs " named);                                                                 \
        }                                                                                          \
    } while (false)

namespace tavrelpd::testing {

class Display {
public:
    virtual ~Display() = default;
    virtual bool Running() const = 0;
    // The environment a program of this display starts with.
    virtual void Enter(QProcessEnvironment &environment) const = 0;
    virtual void Kill() = 0;
};

// Xvfb on a display number that it chose itself and told, so that it never meets another server.
class XServer : public Display {
public:
    XServer() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            return;
        }
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                               QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1024x768x24")});
        QByteArray told;
        while (!told.contains('\n') && server_.waitForReadyRead(10000)) {
            told += server_.readAllStandardOutput();
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(told.trimmed());
        running_ = told.endsWith('\n');
        StartedProcesses::Add(static_cast<pid_t>(server_.processId()));
    }
    ~XServer() override { Kill(); }

    bool Running() const override { return running_; }
    QString Name() const { return display_; }
    void Enter(QProcessEnvironment &environment) const override {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display_);
    }
    void Kill() override {
        server_.kill();
        server_.waitForFinished();
    }

private:
    QProcess server_;
    QString display_;
    bool running_ = false;
};

// A headless weston with a runtime folder of its own.
class Weston : public Display {
public:
    Weston() {
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty() ||
            !runtime_.isValid()) {
            return;
        }
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        server_.setProcessEnvironment(environment);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start(QStringLiteral("weston"),
                      {QStringLiteral("--backend=headless-backend.so"),
                       QStringLiteral("--socket=") + kSocket, QStringLiteral("--idle-time=0"),
                       QStringLiteral("--shell=desktop-shell.so")});
        const QString socket = runtime_.path() + QLatin1Char('/') + kSocket;
        for (int wait = 0; wait < 200 && !QFile::exists(socket); ++wait) {
            QThread::msleep(25);
        }
        running_ = QFile::exists(socket);
        StartedProcesses::Add(static_cast<pid_t>(server_.processId()));
    }
    ~Weston() override { Kill(); }

    bool Running() const override { return running_; }
    void Enter(QProcessEnvironment &environment) const override {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
    }
    void Kill() override {
        server_.kill();
        server_.waitForFinished();
    }

private:
    inline static const QString kSocket = QStringLiteral("wayland-tavrelpd");
    QTemporaryDir runtime_;
    QProcess server_;
    bool running_ = false;
};

} // namespace tavrelpd::testing
