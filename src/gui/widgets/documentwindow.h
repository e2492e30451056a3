#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

// A window of its own that shows one document (the user guide, a PDF) with the engine's built-in
// PDF viewer, for desktops where nothing else opens PDF files. It uses a profile of its own that
// keeps nothing on disk, and deletes itself when closed.
class DocumentWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DocumentWindow)

public:
    DocumentWindow(const QUrl &document, const QString &title, QWidget *parent = nullptr);
    ~DocumentWindow() override;

    QUrl document() const { return m_document; }

private:
    QUrl m_document;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
};
