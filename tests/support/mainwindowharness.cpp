/*
 * Builds and tears down a main window for tests inside a temporary program folder. Each window
 * gets the harness's prompter, a shell callback and a document callback that append to opened and
 * shownInside and answer with openResult and insideResult, plus either fake browsers or a real
 * profile's factory. create() and start() replace any earlier window. The dialog helpers and
 * window() need a window made first.
 */
#include "mainwindowharness.h"

#include "gui/learn/addweb.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/web/browserprofile.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

MainWindowHarness::MainWindowHarness()
{
    // A folder that could not be made stops the whole run at once, since every window and profile
    // lives in it.
    if (!m_dir.isValid())
        qFatal("no temporary folder: %s", qPrintable(m_dir.errorString()));
}

MainWindowHarness::~MainWindowHarness()
{
    // The window goes before the profile. The folder is then removed only after the profile is
    // gone, retried for up to 5000 ms, with just a warning if it still fails.
    m_window.reset();
    if (m_profile) {
        m_profile.reset();
        // The engine lets go of the profile's files a little after the profile is gone.
        const QString path = m_dir.path();
        if (!QTest::qWaitFor([&path] { return QDir(path).removeRecursively(); }, 5000))
            qWarning("could not remove %s", qPrintable(path));
    }
}

QString MainWindowHarness::folder() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString MainWindowHarness::filePath(const QString &name) const
{
    return m_dir.filePath(name);
}

void MainWindowHarness::useRealBrowsers()
{
    if (!m_profile)
        m_profile = std::make_unique<BrowserProfile>(m_dir.filePath(QStringLiteral("profile")));
}

TfrmMain &MainWindowHarness::create(const QString &startupProject)
{
    m_window.reset();
    TfrmMain::Options options;
    options.programFolder = folder();
    options.startupProject = startupProject;
    // A million milliseconds, about 17 minutes, so the splash timer does not run out on its own
    // during a test.
    options.splashMilliseconds = 1000 * 1000;
    options.showDocumentInside = [this](const QUrl &url) {
        shownInside << url;
        return insideResult;
    };
    m_window = std::make_unique<TfrmMain>(
        prompter,
        [this](const QUrl &url) {
            opened << url;
            return openResult;
        },
        m_profile ? m_profile->factory() : fakeBrowsers.factory(), options);
    // Only real browsers get a separate clean factory; with fakes no clean factory is set.
    if (m_profile)
        m_window->setCleanBrowsers(m_profile->cleanFactory());
    return *m_window;
}

TfrmMain &MainWindowHarness::start(const QString &startupProject, const QSize &size)
{
    TfrmMain &w = create(startupProject);
    w.resize(size);
    w.show();
    w.FormActivate();
    return w;
}

void MainWindowHarness::destroyWindow()
{
    m_window.reset();
}

TfrmAddWebsite *MainWindowHarness::openAddWebsite(const QUrl &address)
{
    TfrmAddWebsite *dialog = m_window->addWebsiteDialog();
    // A failed prepare() yields nullptr and leaves the dialog unshown.
    if (!dialog->prepare())
        return nullptr;
    dialog->show();
    auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("edAddress"));
    box->setText(address.toString());
    QTest::keyClick(box, Qt::Key_Return);
    return dialog;
}

bool MainWindowHarness::saveLearntSite(TfrmAddWebsite *dialog)
{
    dialog->findChild<QComboBox *>(QStringLiteral("lstCategories"))->setCurrentIndex(0);
    dialog->findChild<QPushButton *>(QStringLiteral("bOK"))->click();
    // The dialog reports a save by tag 1 and by having hidden itself. Anything else counts as not
    // saved, and siteAdded() is skipped.
    if (dialog->tag() != 1 || dialog->isVisible())
        return false;
    m_window->siteAdded(); // what the command does once the modal dialog has closed
    return true;
}

void MainWindowHarness::shot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("KORVALT_SHOTS");
    if (folder.isEmpty())
        return;
    // As the user would see it: once the layouts asked for have run, nested ones after the outer.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Saved as name plus .png in that folder; a failed save is not reported.
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
