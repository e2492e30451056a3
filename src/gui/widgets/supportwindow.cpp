/*
 * Builds the support dialog around a given report and opens it without blocking: explanatory text,
 * the report in a read-only fixed-width box without line wrapping, and Copy Report and Close
 * buttons.
 */
#include "gui/widgets/supportwindow.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QDialog *showSupportWindow(QWidget *parent, const QString &report)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dlgSupport"));
    dialog->setWindowTitle(QStringLiteral("Technical Support"));
    // The dialog deletes itself when closed, so the returned pointer stays usable only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *intro = new QLabel(QStringLiteral(
        "When you write to technical support, describe what you did and what you saw, and paste "
        "this report: it tells which Korvalt you run and where it keeps its files. It holds no "
        "project, no site, no search and no password."));
    intro->setWordWrap(true);
    auto *box = new QPlainTextEdit(dialog);
    box->setObjectName(QStringLiteral("txtSupportReport"));
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->setPlainText(report);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QPushButton *copy = buttons->addButton(QStringLiteral("&Copy Report"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("bCopyReport"));
    // The lambda holds its own copy of the report, so Copy always puts the original text on the
    // clipboard. Relabelling the button confirms the copy.
    QObject::connect(copy, &QPushButton::clicked, dialog, [report, copy] {
        QGuiApplication::clipboard()->setText(report);
        copy->setText(QStringLiteral("&Copied"));
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(intro);
    layout->addWidget(box, 1);
    layout->addWidget(buttons);
    dialog->resize(680, 320);
    // open() shows the dialog window-modal and returns at once. The copy button is focused after
    // showing, so a single Enter or Space copies the report.
    dialog->open();
    copy->setFocus();
    return dialog;
}
