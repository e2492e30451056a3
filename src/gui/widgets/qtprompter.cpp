/*
 * Implements Prompter with Qt message boxes, file and input dialogs and a progress dialog, all
 * over m_parent and titled by title(). Each asking method holds an Asking guard while its modal
 * loop runs, so m_asking counts the boxes and dialogs now waiting, nested ones included. The
 * question variants differ in their default and escape buttons: Yes for question, No for
 * destructiveQuestion, Cancel as escape for saveQuestion. firmQuestion answers only to its
 * buttons.
 */
#include "gui/widgets/qtprompter.h"

#include "core/store/showntext.h"
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyle>

namespace {

// The style's own message icons come from another icon set than the program's flat ones; the
// kind of box (and what screen readers say of it) stays as it was.
void useFlatIcon(QMessageBox &box, QMessageBox::Icon kind)
{
    // NoIcon leaves the box without an icon, and a name with no resource keeps the style's icon.
    const char *name = nullptr;
    switch (kind) {
    case QMessageBox::Warning:
        name = "warning";
        break;
    case QMessageBox::Critical:
        name = "error";
        break;
    case QMessageBox::Information:
        name = "information";
        break;
    case QMessageBox::Question:
        name = "question";
        break;
    case QMessageBox::NoIcon:
        return;
    }
    const QString path = QStringLiteral(":/icons/msg-%1.svg").arg(QLatin1String(name));
    if (!QFile::exists(path))
        return;
    // Sized by the style's message-icon metric and rendered at the box's device pixel ratio, so it
    // matches the icon it replaces and stays sharp on scaled screens.
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    box.setIconPixmap(QIcon(path).pixmap(QSize(size, size), box.devicePixelRatioF()));
}

QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon kind, const QString &title,
    const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    // A message may carry texts from a project file of any length.
    QMessageBox box(kind, title, shownMessage(text), buttons, parent);
    useFlatIcon(box, kind);
    // NoButton leaves the choice of default to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

// Counts a box or dialog as on show for as long as its modal loop runs.
class Asking final
{
public:
    // Held as a const local at the top of each asking method, so the count falls again on every
    // way out of it.
    explicit Asking(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~Asking() { --m_depth; }
    Q_DISABLE_COPY_MOVE(Asking)

private:
    int &m_depth;
};

} // namespace

QString QtPrompter::title() const
{
    // An empty m_title falls back to the application name.
    return m_title.isEmpty() ? QApplication::applicationName() : m_title;
}

void QtPrompter::warning(const QString &text)
{
    const Asking asking(m_asking);
    showBox(m_parent, QMessageBox::Warning, title(), text);
}

void QtPrompter::error(const QString &text)
{
    const Asking asking(m_asking);
    showBox(m_parent, QMessageBox::Critical, title(), text);
}

void QtPrompter::information(const QString &text)
{
    const Asking asking(m_asking);
    showBox(m_parent, QMessageBox::Information, title(), text);
}

bool QtPrompter::question(const QString &text)
{
    const Asking asking(m_asking);
    return showBox(m_parent, QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes)
        == QMessageBox::Yes;
}

namespace {

// QMessageBox treats Escape and the close box as its No button; here they do nothing.
class FirmQuestionBox final : public QMessageBox
{
public:
    FirmQuestionBox(QWidget *parent, const QString &title, const QString &text)
        : QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent)
    {
        setDefaultButton(QMessageBox::Yes);
        useFlatIcon(*this, QMessageBox::Question);
        // No close box in the title bar; closeEvent below also ignores the window manager's close
        // requests.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape is swallowed so QMessageBox cannot map it to No; every other key is handled as
        // usual.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

bool QtPrompter::firmQuestion(const QString &text)
{
    const Asking asking(m_asking);
    FirmQuestionBox box(m_parent, title(), text);
    return box.exec() == QMessageBox::Yes;
}

Prompter::SaveAnswer QtPrompter::saveQuestion(const QString &text)
{
    const Asking asking(m_asking);
    QMessageBox box(QMessageBox::Question, title(), shownMessage(text),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
    useFlatIcon(box, QMessageBox::Question);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and the close box take the user back: nothing is lost, nothing happens.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return SaveAnswer::Yes;
    case QMessageBox::No:
        return SaveAnswer::No;
    // Cancel, and any other result, answers Cancel, which loses nothing.
    default:
        return SaveAnswer::Cancel;
    }
}

bool QtPrompter::destructiveQuestion(const QString &text)
{
    const Asking asking(m_asking);
    return showBox(m_parent, QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No)
        == QMessageBox::Yes;
}

QString QtPrompter::openFileName(const QString &caption, const QString &filter)
{
    const Asking asking(m_asking);
    return QFileDialog::getOpenFileName(m_parent, caption, QString(), filter);
}

QString QtPrompter::saveFileName(const QString &caption, const QString &filter, const QString &defaultSuffix)
{
    const Asking asking(m_asking);
    QFileDialog dialog(m_parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // A rejected dialog, or an accepted one with no selection, gives the empty cancel result.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool QtPrompter::getText(const QString &caption, const QString &label, QString &text)
{
    const Asking asking(m_asking);
    bool ok = false;
    // text is both the starting value and the result; it changes only when the user accepts.
    const QString answer = QInputDialog::getText(m_parent, caption, label, QLineEdit::Normal, text, &ok);
    if (ok)
        text = answer;
    return ok;
}

void QtPrompter::showProgress(const QString &text, qint64 done, qint64 total)
{
    // A zero or negative total, or done reaching total, ends the task by deleting the dialog.
    if (total <= 0 || done >= total) {
        delete m_progress.data();
        return;
    }
    if (!m_progress) {
        // One dialog serves the whole task, created at its first call. Its 0 to 1000 range is a
        // per-mille scale, so totals beyond int still fit.
        m_progress = new QProgressDialog(text, QString(), 0, 1000, m_parent);
        m_progress->setWindowTitle(title());
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setCancelButton(nullptr);
        // Appears only for a task that takes longer than this; quick opens show nothing.
        m_progress->setMinimumDuration(1000);
        // With auto close and reset off, reaching the maximum neither hides nor rewinds the
        // dialog; only the delete above ends it.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
    }
    m_progress->setLabelText(text);
    // A modal progress dialog lets the window repaint at each step.
    m_progress->setValue(int(done * 1000 / total));
}
