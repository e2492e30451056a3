/*
 * Shows one URL in a top-level window of its own, through a web view whose page uses a private
 * profile with plugins and the PDF viewer switched on.
 */
#include "gui/widgets/documentwindow.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

DocumentWindow::DocumentWindow(const QUrl &document, const QString &title, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_document(document)
{
    setObjectName(QStringLiteral("DocumentWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(1000, 800);
    m_profile = new QWebEngineProfile(this); // off the record: nothing written to disk
    m_view = new QWebEngineView(this);
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
    QWebEngineSettings *settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->load(document);
}

// The profile is a child of this widget and is destroyed by the QObject base only after this body
// runs, so deleting the view here removes its page first.
DocumentWindow::~DocumentWindow()
{
    // The page must go before the profile it uses.
    delete m_view;
    m_view = nullptr;
}
