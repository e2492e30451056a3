#pragma once

#include "core/recipe/requestbuilder.h"

#include <QFrame>
#include <QPointer>
#include <QUrl>

class Browser;
class Database;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

// The bar above the add-website dialog's page when the page links a description of the site's
// search: "This site describes its search: add it now?". Add it now reads the description and makes
// from it the search a user would have made with the first search field's placeholder text, which
// the dialog then sends so as to learn it the usual way (and check it as every learnt site). Nothing
// is offered for a page that links no description; a description that cannot be used says why in
// the bar.
class SearchDescriptionOffer final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchDescriptionOffer)

public:
    SearchDescriptionOffer(Database &db, QWidget *parent = nullptr);
    ~SearchDescriptionOffer() override;

    // Asks the browser's page for a description and offers it when there is one. browser must
    // outlive the look or be deleted (the answer is then dropped).
    void lookAt(Browser *browser);
    // Hides the bar and forgets the description; a reading under way is dropped.
    void withdraw();
    QUrl description() const { return m_description; }

signals:
    void searchReady(const OutgoingRequest &request);

private:
    void addNow();
    void read(const QByteArray &bytes);
    void showText(const QString &text, bool canAdd);

    Database &m_db;
    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QUrl m_description;
    int m_generation = 0;
    QLabel *m_text;
    QPushButton *m_add;
    QPushButton *m_dismiss;
};
