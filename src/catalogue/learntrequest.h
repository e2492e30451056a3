#pragma once

#include "store/siteextras.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// A site's request as learnt (or as edited): what a search run sends it, in template form.
struct LearntRequest
{
    QString addressTemplate;
    QString bodyTemplate; // a form POST when not empty, else a GET
    QString loginAddress; // the login step sent before each search; none when empty
    QString loginBody;
    QString charset; // how the form is encoded, when known; empty when not
};

// The request a search run builds from templates for one sample term in every search field.
struct RequestPreview
{
    QString address;
    QString body;
};

// Builds a preview the way the search run builds requests. The catalogue cannot build requests
// itself (that is the search run's), so the main window hands one in.
using RequestPreviewer = std::function<RequestPreview(
    const QString &addressTemplate, const QString &bodyTemplate, const QString &charset)>;

// The term a preview fills in.
inline const QString kPreviewTerm = QStringLiteral("red shoes");

// The request in readable form: method, address, body (and its fields one a line), charset, the
// login step, and, with a previewer, the exact request for kPreviewTerm. Plain text.
QString describeLearntRequest(const LearntRequest &request, const RequestPreviewer &preview = {});

// A newly learnt site, as the background check of how to search it needs it.
struct ReplayCheckRequest
{
    QString addressTemplate;
    QString bodyTemplate;
    SiteExtras::Extras extras; // with the typing record and the title of the page the user saw
    QUrl resultAddress; // where that page was
    QStringList searchTexts; // every search field's placeholder text, in table order
    // The login request the site sends before it searches, when it has one: it is tried logged in,
    // with the user's own cookies, not as a newcomer.
    QString loginAddress;
    QString loginBody;
};

// Tries a newly learnt site's search out of sight and decides how it is to be searched; the search
// run does it, so the main window hands one in. Returns the object doing the check: deleting it
// cancels. done is called once with the replay mode (SiteExtras) and a sentence for the user.
using ReplayChecker = std::function<QObject *(const ReplayCheckRequest &request,
    std::function<void(const QString &mode, const QString &message)> done)>;

// The way a site is searched, in readable form, for "Show Request...": the learnt request, the form
// page and the fields taken from it afresh, or the page typed into with each field, what is typed
// there and how the search is set off.
QString describeReplayWay(const SiteExtras::Extras &extras);
