/*
 * Builds and opens a self-deleting dialog that shows text in a read-only monospaced box. It can
 * add a checkable button that swaps in revealedText. open() makes it window-modal and returns at
 * once, so the returned pointer lives only until the user closes it.
 */
#include "gui/widgets/learntrequestdialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QDialog *showLearntRequest(QWidget *parent, const QString &text, const QString &revealedText)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dlgLearntRequest"));
    dialog->setWindowTitle(QStringLiteral("Learnt Request"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *box = new QPlainTextEdit(dialog);
    box->setObjectName(QStringLiteral("txtLearntRequest"));
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->setPlainText(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // An empty revealedText, or one equal to text, gives a dialog with Close alone.
    if (!revealedText.isEmpty() && revealedText != text) {
        QPushButton *show
            = buttons->addButton(QStringLiteral("&Show Password"), QDialogButtonBox::ActionRole);
        show->setObjectName(QStringLiteral("btnShowPassword"));
        show->setCheckable(true);
        // The lambda holds its own copies of both strings, so they live as long as the connection.
        // Checked shows revealedText and relabels the button Hide; unchecked restores text.
        QObject::connect(show, &QPushButton::toggled, dialog, [box, show, text, revealedText](bool shown) {
            box->setPlainText(shown ? revealedText : text);
            show->setText(shown ? QStringLiteral("&Hide Password") : QStringLiteral("&Show Password"));
        });
    }
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(box);
    layout->addWidget(buttons);
    dialog->resize(720, 420);
    dialog->open();
    return dialog;
}
