#pragma once

#include "gui/web/browser.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWebEngineProfile;

// The one browser profile of Korvalt: cookies, site storage and cache live in the folder given,
// so a login made while learning a site is still there when the site is searched, also after a
// restart. main() makes it before the main window and keeps it until the window is gone; the
// window only holds its factory(). Qt WebEngine 6.4 also writes a small user_prefs.json for the
// profile's name; it goes to folder/browser-prefs.
//
// Every browser made through createBrowser() or factory() is deleted by this object's destructor
// if it is still alive then, because Qt WebEngine pages must never outlive their profile.
class BrowserProfile final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserProfile)

public:
    // folder: where the profile keeps its files (created when missing); a trailing separator is
    // optional. The data goes to folder/browser, the cache to folder/browser-cache.
    // cacheFolder, when given, takes the cache instead (folder/browser-cache otherwise).
    explicit BrowserProfile(
        const QString &folder, const QString &cacheFolder = QString(), QObject *parent = nullptr);
    ~BrowserProfile() override;

    QWebEngineProfile *profile() const { return m_profile; }

    Browser *createBrowser(QWidget *parent);
    // A factory bound to this profile; it must not be called after the profile is gone.
    BrowserFactory factory();
    // Browsers of a second profile that keeps nothing on disk and shares no cookie with the first:
    // they visit a site as someone who has never been there, which tells values of the user's
    // session from values of every visit. Made when first asked for.
    Browser *createCleanBrowser(QWidget *parent);
    BrowserFactory cleanFactory();

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineProfile *m_cleanProfile = nullptr;
    QList<QPointer<Browser>> m_browsers;
};
