/*
 * Shows a bar offering to add a site from the search description its page links, fetches that
 * description when asked, and turns it into the request that a search with the first search
 * field's placeholder text would send. lookAt asks the browser for the description's address and
 * shows the bar. addNow downloads the description with a size cap and a transfer timeout, and read
 * parses it and emits searchReady. A generation counter, raised by withdraw, makes answers from an
 * earlier look be ignored, and withdraw also aborts a download under way, so each offer and each
 * reading belong to one page.
 */
#include "gui/learn/searchdescriptionoffer.h"

#include "core/exchange/cataloguefile.h"
#include "core/exchange/opensearch.h"
#include "core/recipe/learner.h"
#include "core/recipe/webaddress.h"
#include "core/store/databaseerror.h"
#include "gui/web/browser.h"

#include <QBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace {

// A download is aborted when no data moves for this many milliseconds.
constexpr int kTimeoutMs = 15000;
// A description is a small file; this is far more than any needs.
constexpr qint64 kMaxDescriptionBytes = 1024 * 1024;

} // namespace

SearchDescriptionOffer::SearchDescriptionOffer(Database &db, QWidget *parent)
    : QFrame(parent)
    , m_db(db)
    , m_network(new QNetworkAccessManager(this))
    , m_text(new QLabel(this))
    , m_add(new QPushButton(QStringLiteral("&Add it now"), this))
    , m_dismiss(new QPushButton(QStringLiteral("Not now"), this))
{
    // The object name lets the style sheet's selectors reach this frame and its labels and no
    // other QFrame.
    setObjectName(QStringLiteral("panSearchDescription"));
    // A bar: the page below keeps the height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral(
        "QFrame#panSearchDescription { background: #fff6d6; border-bottom: 1px solid #e0c878; }"
        "QFrame#panSearchDescription QLabel { color: #3a3000; }"));
    m_text->setObjectName(QStringLiteral("labSearchDescription"));
    // As plain text, an error string from the network or from the description is shown as written
    // and is not read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_add->setObjectName(QStringLiteral("bAddFromDescription"));
    m_dismiss->setObjectName(QStringLiteral("bDismissDescription"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_add);
    layout->addWidget(m_dismiss);
    connect(m_add, &QPushButton::clicked, this, &SearchDescriptionOffer::addNow);
    connect(m_dismiss, &QPushButton::clicked, this, &SearchDescriptionOffer::withdraw);
    // Redirects are followed, except one from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    hide();
}

SearchDescriptionOffer::~SearchDescriptionOffer()
{
    // Aborts a reading still under way and drops its connections before the bar goes.
    withdraw();
}

void SearchDescriptionOffer::lookAt(Browser *browser)
{
    // Raises the generation first, so an answer still due from the previous page's look is ignored
    // when it arrives.
    withdraw();
    if (!browser)
        return;
    const int generation = m_generation;
    QPointer<SearchDescriptionOffer> self(this);
    // The answer may come after this bar is deleted or after another look or withdraw; self and
    // the captured generation catch both cases, and an address that cannot be sent is not offered.
    browser->findSearchDescription([self, generation](const QUrl &url) {
        if (!self || generation != self->m_generation || !isSendableAddress(url.toString()))
            return;
        self->m_description = url;
        self->showText(QStringLiteral("This site describes its search: add it now?"), true);
    });
}

void SearchDescriptionOffer::withdraw()
{
    // Each look captures this counter, so raising it here invalidates every answer still on its
    // way.
    ++m_generation;
    m_description.clear();
    if (m_reply) {
        // Disconnecting before the abort keeps the finished signal that the abort causes from
        // reaching addNow's handler, which would show an error in a bar that was just hidden.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    hide();
}

void SearchDescriptionOffer::showText(const QString &text, bool canAdd)
{
    m_text->setText(text);
    // With canAdd false the bar is only a message: the Add button is hidden and the other button
    // reads Close.
    m_add->setVisible(canAdd);
    m_dismiss->setText(canAdd ? QStringLiteral("Not now") : QStringLiteral("Close"));
    show();
}

void SearchDescriptionOffer::addNow()
{
    // Nothing is done when there is no description or when a reading is under way; m_reply is a
    // QPointer, so it becomes null once its reply is deleted.
    if (m_description.isEmpty() || m_reply)
        return;
    QNetworkRequest request(m_description);
    request.setTransferTimeout(kTimeoutMs);
    request.setRawHeader("Accept", "application/opensearchdescription+xml, application/xml;q=0.9, */*;q=0.5");
    m_reply = m_network->get(request);
    m_add->setEnabled(false);
    m_text->setText(QStringLiteral("Reading the site's description\u2026"));
    QNetworkReply *reply = m_reply;
    // Caps the download: once the bytes already read plus those waiting pass 1 MiB, the reply is
    // aborted, and finished then reports it as an error in the bar.
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() + reply->pos() > kMaxDescriptionBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deleting the reply later clears m_reply, so after Add is enabled again it can start a
        // new reading.
        reply->deleteLater();
        m_add->setEnabled(true);
        if (reply->error() != QNetworkReply::NoError) {
            showText(QStringLiteral("The site's description could not be read: %1").arg(reply->errorString()),
                false);
            return;
        }
        read(reply->readAll());
    });
}

void SearchDescriptionOffer::read(const QByteArray &bytes)
{
    QString searchText;
    try {
        // The first catalogue field's search text is the placeholder the request made from the
        // description will carry; a project with no fields cannot be searched this way.
        const QVector<ExchangeField> fields = catalogueFields(m_db);
        if (!fields.isEmpty())
            searchText = fields.first().searchText;
    } catch (const DatabaseError &e) {
        showText(QStringLiteral("The search fields cannot be read: %1").arg(e.message()), false);
        return;
    }
    if (searchText.isEmpty()) {
        showText(QStringLiteral("The project has no search field to search the site with."), false);
        return;
    }
    const ExchangeFile file = readOpenSearch(bytes, PlaceholderToken(searchText));
    if (!file.error.isEmpty()) {
        showText(QStringLiteral("The site's description cannot be used: %1").arg(file.error), false);
        return;
    }
    const ExchangeSite &site = file.sites.first();
    // site.refused holds the reason shown when the description's site cannot be used.
    if (!site.usable()) {
        showText(QStringLiteral("The site's description cannot be used: %1.").arg(site.refused), false);
        return;
    }
    // The search a user makes with the placeholder text, as the site's own form would send it.
    const FilledRequest filled = FillPlaceholders(site.recipe.addressTemplate, site.recipe.bodyTemplate,
        { { searchText, searchText } }, site.recipe.charset);
    // The offer is spent once its search is handed on, so the bar hides before the signal goes
    // out.
    hide();
    emit searchReady(buildOutgoingRequest(filled, site.recipe.post, site.recipe.enctype));
}
