#include "gui/widgets/learntrequestdialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QDialog *showLearntRequest(QWidget *parent, const QString &text)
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
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(box);
    layout->addWidget(buttons);
    dialog->resize(720, 420);
    dialog->open();
    return dialog;
}
