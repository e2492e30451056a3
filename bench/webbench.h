#pragma once

#include "gui/mainwindow/searchmain.h"
#include "gui/web/browserprofile.h"
#include "webwait.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QUrl>

#include <memory>

// Before the QApplication of a benchmark that drives the real browser engine: the engine is
// prepared as for tests, and the benchmark runs without a display unless one is asked for.
inline void prepareWebBenchmark()
{
    prepareWebEngineForTests();
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The main window as a user meets it, over project, with its program folder in folder (made when
// missing) and the browsers of profile; the shell opens nothing. Shown at 1400x900 and started up.
inline std::unique_ptr<TfrmMain> startBenchWindow(
    Prompter &prompter, BrowserProfile &profile, const QString &folder, const QString &project)
{
    TfrmMain::Options options;
    options.programFolder = folder + QLatin1Char('/');
    QDir().mkpath(options.programFolder);
    options.startupProject = project;
    options.splashMilliseconds = 1;
    auto window = std::make_unique<TfrmMain>(
        prompter, [](const QUrl &) { return true; }, profile.factory(), options);
    window->resize(1400, 900);
    window->show();
    window->FormActivate();
    return window;
}
