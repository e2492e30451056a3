#pragma once

#include "fakebrowser.h"
#include "gui/web/browser.h"
#include "scriptedprompter.h"

#include <QList>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class BrowserProfile;
class TfrmAddWebsite;
class TfrmMain;

// The main window as a test meets it: a fresh program folder in a temporary directory, a scripted
// prompter, a shell that only records what it is asked to open, and fake browsers unless real ones
// are asked for. The splash timer never fires by itself; a test fires it when it means to.
//
// The window is deleted before the browser profile, the profile before the folder, and the folder
// is removed wholly, the profile's files included.
class MainWindowHarness final
{
public:
    // With KORVALT_SHOTS set to a folder, a test saves its windows there as pictures along the way.
    static void shot(QWidget *w, const QString &name);

    MainWindowHarness();
    ~MainWindowHarness();
    MainWindowHarness(const MainWindowHarness &) = delete;
    MainWindowHarness &operator=(const MainWindowHarness &) = delete;

    ScriptedPrompter prompter;
    FakeBrowserFactory fakeBrowsers;
    QList<QUrl> opened; // every address or document handed to the shell, in order
    bool openResult = true; // what the shell answers
    QList<QUrl> shownInside; // every document shown in the program's own window, in order
    bool insideResult = true; // whether the program's own window could show it

    // The program folder, with a trailing separator, and a file in it.
    QString folder() const;
    QString filePath(const QString &name) const;

    // The windows created from now on make real browsers, in one profile kept in the program
    // folder.
    void useRealBrowsers();
    BrowserProfile *browserProfile() const { return m_profile.get(); }

    // A new window (an earlier one is deleted first) that opens startupProject at start-up in
    // place of the first recent project; neither shown nor started.
    TfrmMain &create(const QString &startupProject = QString());
    // create(), then shown at size and started up, as the user meets it.
    TfrmMain &start(const QString &startupProject = QString(), const QSize &size = QSize(1200, 800));
    TfrmMain &window() const { return *m_window; }
    bool hasWindow() const { return bool(m_window); }
    // Deletes the window, as the program does when it ends.
    void destroyWindow();

    // Opens the window's add-website dialog as the command does (without its modal loop) and sends
    // its browser to address, as a user who types it and presses Enter.
    TfrmAddWebsite *openAddWebsite(const QUrl &address);
    // Saves the site learnt in the dialog into the first category and lets the window list it, as
    // Save and the command do; false when the dialog did not save.
    bool saveLearntSite(TfrmAddWebsite *dialog);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<BrowserProfile> m_profile;
    std::unique_ptr<TfrmMain> m_window;
};
