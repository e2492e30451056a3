#include "gui/web/browserprofile.h"

#include "gui/web/webenginebrowser.h"

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>

BrowserProfile::BrowserProfile(const QString &folder, const QString &cacheFolder, QObject *parent)
    : QObject(parent)
{
    const QDir base(folder);
    base.mkpath(QStringLiteral("."));
    // A storage name makes the profile persistent; the paths below keep it inside our folder
    // instead of the per-user default location. The engine still writes its preferences file
    // under the data location it sees while the profile is made: point that into our folder too,
    // only for that moment (the variable would otherwise reach every process we start).
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(base.absoluteFilePath(QStringLiteral("browser-prefs"))));
    m_profile = new QWebEngineProfile(QStringLiteral("korvalt"), this);
    if (hadDataHome)
        qputenv("XDG_DATA_HOME", savedDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    m_profile->setPersistentStoragePath(base.absoluteFilePath(QStringLiteral("browser")));
    m_profile->setCachePath(cacheFolder.isEmpty()
            ? base.absoluteFilePath(QStringLiteral("browser-cache"))
            : QDir(cacheFolder).absoluteFilePath(QStringLiteral("browser")));
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
}

BrowserProfile::~BrowserProfile()
{
    for (const QPointer<Browser> &browser : std::as_const(m_browsers))
        delete browser.data();
    m_browsers.clear();
    delete m_cleanProfile;
    delete m_profile;
}

Browser *BrowserProfile::createBrowser(QWidget *parent)
{
    // Forget the browsers that are gone, so the list does not grow from search to search.
    m_browsers.removeAll(QPointer<Browser>());
    auto *browser = new WebEngineBrowser(m_profile, parent);
    m_browsers.append(browser);
    return browser;
}

BrowserFactory BrowserProfile::factory()
{
    return [this](QWidget *parent) { return createBrowser(parent); };
}

Browser *BrowserProfile::createCleanBrowser(QWidget *parent)
{
    // Without a storage name a profile is off the record: memory only.
    if (!m_cleanProfile)
        m_cleanProfile = new QWebEngineProfile(this);
    m_browsers.removeAll(QPointer<Browser>());
    auto *browser = new WebEngineBrowser(m_cleanProfile, parent);
    m_browsers.append(browser);
    return browser;
}

BrowserFactory BrowserProfile::cleanFactory()
{
    return [this](QWidget *parent) { return createCleanBrowser(parent); };
}
