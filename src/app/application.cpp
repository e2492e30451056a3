/*
 * Makes every event delivery catch exceptions and show them in a critical message box rather than
 * letting them leave the event loop.
 */
#include "app/application.h"

#include "gui/mainwindow/appinfo.h"

#include <QMessageBox>
#include <exception>

KorvaltApplication::KorvaltApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool KorvaltApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        QMessageBox::critical(activeWindow(), AppInfo::kTitle, QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(activeWindow(), AppInfo::kTitle, tr("An unexpected error occurred."));
    }
    // After an exception the event counts as not handled.
    return false;
}
