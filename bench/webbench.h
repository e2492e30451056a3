#pragma once

#include "webwait.h"

#include <QApplication>
#include <QByteArray>

// Before the QApplication of a benchmark that drives the real browser engine: the engine is
// prepared as for tests, and the benchmark runs without a display unless one is asked for.
inline void prepareWebBenchmark()
{
    prepareWebEngineForTests();
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
