/*
 * Shows the keywords table of an SQLite file in an editable table view with a row of navigator
 * buttons. KeywordModel sorts the rows and calls onPosted after each row it writes, which open
 * wires to rowPosted. KeywordDelegate supplies line editors and remembers the open one, so the
 * grid can commit or drop it before moving, posting or closing. The grid tracks an inserted but
 * unposted row in m_newRow: leaving it untouched drops it, and leaving a changed row submits it,
 * with the cursor put back when that fails. m_moving marks cursor moves the grid makes itself, so
 * currentRowChanged ignores them, and updateButtons recomputes the buttons after every change.
 */
#include "gui/learn/keywordgrid.h"

#include "gui/widgets/prompter.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QIntValidator>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The most characters a text editor accepts; createEditor applies it to every column that is not a
// number column.
constexpr int kTextLength = 1020;

// Column names used with fieldIndex and compared case-insensitively in open; Form_Order and Type
// are the number columns.
const QString kKeyword = QStringLiteral("Keyword");
const QString kSearchText = QStringLiteral("Search_Text");
const QString kType = QStringLiteral("Type");
const QString kFormOrder = QStringLiteral("Form_Order");

} // namespace

// The keywords table in the order the search fields panel shows them.
class KeywordModel final : public QSqlTableModel
{
public:
    KeywordModel(QObject *parent, const QSqlDatabase &db)
        : QSqlTableModel(parent, db)
    {
    }

    // Called after each successful update or insert of a row, never after a delete; open sets it
    // to emit rowPosted.
    std::function<void()> onPosted;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only Form_Order cells are centred; every other role and column comes from the base
        // model.
        if (role == Qt::TextAlignmentRole && index.column() == fieldIndex(kFormOrder))
            return int(Qt::AlignCenter);
        return QSqlTableModel::data(index, role);
    }

protected:
    // Overriding the clause makes every select order rows by these two columns, whatever sort is
    // set on the model.
    QString orderByClause() const override { return QStringLiteral("ORDER BY Form_Order, Keyword"); }

    // submitAll writes each dirty row through this or insertRowIntoTable, so onPosted fires once
    // per row written.
    bool updateRowInTable(int row, const QSqlRecord &values) override
    {
        const bool ok = QSqlTableModel::updateRowInTable(row, values);
        if (ok && onPosted)
            onPosted();
        return ok;
    }

    bool insertRowIntoTable(const QSqlRecord &values) override
    {
        const bool ok = QSqlTableModel::insertRowIntoTable(values);
        if (ok && onPosted)
            onPosted();
        return ok;
    }
};

// Cell editors: text up to the column's length, numbers for the number columns. Knows whether an
// editor is open, so the navigator can post or drop what is being typed.
class KeywordDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // m_editor is a QPointer, so this also reads false once the editor widget has been destroyed.
    bool isEditing() const { return m_editor != nullptr; }

    // Writes the open editor's text into the model and closes it.
    void finishEditing()
    {
        // commitData makes the view call setModelData; closeEditor then removes the editor, which
        // ends in destroyEditor clearing m_editor.
        if (QWidget *editor = m_editor) {
            emit commitData(editor);
            emit closeEditor(editor, NoHint);
        }
    }

    // No commitData, so the typed text never reaches the model.
    void cancelEditing()
    {
        if (QWidget *editor = m_editor)
            emit closeEditor(editor, NoHint);
    }

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (isNumberColumn(index))
            editor->setValidator(new QIntValidator(editor));
        else
            editor->setMaxLength(kTextLength);
        m_editor = editor;
        // createEditor is const in the base class while the signal is not; the grid hears this and
        // enables Post and Cancel.
        emit const_cast<KeywordDelegate *>(this)->editingChanged();
        return editor;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Nothing is written when the editor is empty and the cell holds null, so the row neither
        // becomes dirty nor counts as touched. Example: Insert opens the Keyword editor on a new
        // row; Post with nothing typed leaves the row clean, and postPending reverts it.
        const QString text = static_cast<QLineEdit *>(editor)->text();
        // An editor opened and left empty on an empty cell typed nothing.
        if (text.isEmpty() && index.data(Qt::EditRole).isNull())
            return;
        // A number cell that is blank or spaces becomes null, anything else the trimmed text as a
        // 64-bit integer; " 12 " is stored as 12.
        if (isNumberColumn(index))
            model->setData(
                index, text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed().toLongLong()));
        else
            model->setData(index, text);
    }

    // Only the recorded editor clears m_editor. The signal goes out after the base class has
    // destroyed the editor, so updateButtons sees no editing.
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (editor == m_editor)
            m_editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
        emit const_cast<KeywordDelegate *>(this)->editingChanged();
    }

signals:
    void editingChanged();

private:
    // An index from a model that is not a QSqlTableModel is treated as text.
    static bool isNumberColumn(const QModelIndex &index)
    {
        const auto *model = qobject_cast<const QSqlTableModel *>(index.model());
        return model
            && (index.column() == model->fieldIndex(kFormOrder)
                || index.column() == model->fieldIndex(kType));
    }

    // Mutable because createEditor and destroyEditor are const.
    mutable QPointer<QWidget> m_editor;
};

KeywordGrid::KeywordGrid(Prompter &prompter, const QString &connectionName, QWidget *parent)
    : QWidget(parent)
    , m_prompter(prompter)
    , m_connectionName(connectionName)
{
    auto *navigator = new QWidget(this);
    navigator->setObjectName(QStringLiteral("DBNavigator1"));
    auto *buttons = new QHBoxLayout(navigator);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    struct ButtonInfo
    {
        const char *name;
        const char *icon;
        const char *hint;
    };
    // Entries follow the Button enum, since m_buttons[i] is built from infos[i].
    static const ButtonInfo infos[ButtonCount] = {
        { "nbFirst", "first", "First record" },
        { "nbPrior", "prior", "Prior record" },
        { "nbNext", "next", "Next record" },
        { "nbLast", "last", "Last record" },
        { "nbInsert", "insert", "Insert record" },
        { "nbDelete", "delete", "Delete record" },
        { "nbEdit", "edit", "Edit record" },
        { "nbPost", "post", "Post edit" },
        { "nbCancel", "cancel", "Cancel edit" },
        { "nbRefresh", "refresh", "Refresh data" },
    };
    for (int i = 0; i < ButtonCount; ++i) {
        auto *button = new QToolButton(navigator);
        button->setObjectName(QLatin1String(infos[i].name));
        button->setIcon(QIcon(QStringLiteral(":/navigator/%1.svg").arg(QLatin1String(infos[i].icon))));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(QLatin1String(infos[i].hint));
        button->setAutoRaise(true);
        buttons->addWidget(button);
        m_buttons[i] = button;
        // Gaps split the buttons into groups: moving, inserting and deleting, editing, refreshing.
        if (i == Last || i == Delete || i == Cancel)
            buttons->addSpacing(8);
    }
    buttons->addStretch();
    // Every move goes through moveTo, which posts the open editor and clamps the row; Prior from
    // no current row (-1) asks for -2 and lands on 0.
    connect(m_buttons[First], &QToolButton::clicked, this, [this] { moveTo(0); });
    connect(m_buttons[Prior], &QToolButton::clicked, this, [this] { moveTo(currentRow() - 1); });
    connect(m_buttons[Next], &QToolButton::clicked, this, [this] { moveTo(currentRow() + 1); });
    connect(m_buttons[Last], &QToolButton::clicked, this,
        [this] { moveTo(m_model ? m_model->rowCount() - 1 : 0); });
    connect(m_buttons[Insert], &QToolButton::clicked, this, &KeywordGrid::insertRow);
    connect(m_buttons[Delete], &QToolButton::clicked, this, &KeywordGrid::deleteRow);
    connect(m_buttons[Edit], &QToolButton::clicked, this, &KeywordGrid::editRow);
    connect(m_buttons[Post], &QToolButton::clicked, this, [this] { postPending(); });
    connect(m_buttons[Cancel], &QToolButton::clicked, this, &KeywordGrid::cancelEdit);
    connect(m_buttons[Refresh], &QToolButton::clicked, this, &KeywordGrid::refresh);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("DBGrid1"));
    m_delegate = new KeywordDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed starts editing as soon as the user types in a cell.
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->horizontalHeader()->setHighlightSections(false);
    // Opening or closing an editor changes hasPendingChanges, so the buttons are recomputed.
    connect(m_delegate, &KeywordDelegate::editingChanged, this, &KeywordGrid::updateButtons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(navigator);
    layout->addWidget(m_view, 1);
    updateButtons();
}

KeywordGrid::~KeywordGrid()
{
    // close deletes the model before it removes the connection, so no query still uses the
    // connection when it goes.
    close();
}

bool KeywordGrid::open(const QString &path, QString *error)
{
    // Any earlier model and connection go first, so the connection name is free for addDatabase.
    close();
    QString reason;
    if (!QFileInfo(path).isFile()) {
        reason = QStringLiteral("No such file: %1").arg(path);
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(path);
        // A locked file is waited on for up to 2000 ms before a query fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            reason = db.lastError().text();
        } else {
            m_model = new KeywordModel(this, db);
            // Edits stay in the model's cache until submitAll; currentRowChanged and postPending
            // call it through submit.
            m_model->setEditStrategy(QSqlTableModel::OnRowChange);
            m_model->setTable(QStringLiteral("keywords"));
            if (!m_model->select())
                reason = m_model->lastError().text();
        }
    }
    // !m_model also catches a failure whose error text is empty; close then removes the half-made
    // model and connection.
    if (!reason.isEmpty() || !m_model) {
        close();
        if (error)
            *error = reason;
        return false;
    }
    // Every row is read before the view gets the model, so rowCount is the full count and Last
    // reaches the real end.
    fetchAll();
    m_model->onPosted = [this] { emit rowPosted(); };
    m_model->setHeaderData(m_model->fieldIndex(kFormOrder), Qt::Horizontal, QStringLiteral("Form Order"));
    m_model->setHeaderData(
        m_model->fieldIndex(kType), Qt::Horizontal, QStringLiteral("Type [0=Normal 1=Usr 2=Pwd]"));
    m_view->setModel(m_model);
    // Widths are counted in '0' widths plus 12 pixels: Form_Order 10, the others 40. With a digit
    // 7 pixels wide that gives 82 and 292.
    const int digit = m_view->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const QString name = m_model->record().fieldName(column);
        const bool shown = name.compare(kKeyword, Qt::CaseInsensitive) == 0
            || name.compare(kSearchText, Qt::CaseInsensitive) == 0
            || name.compare(kFormOrder, Qt::CaseInsensitive) == 0;
        // Every column but these three, Type and ID included, stays in the model but is hidden.
        m_view->setColumnHidden(column, !shown);
        if (shown)
            m_view->setColumnWidth(
                column, digit * (name.compare(kFormOrder, Qt::CaseInsensitive) == 0 ? 10 : 40) + 12);
    }
    // Connected after setModel, since the view gets a new selection model with each model.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current, const QModelIndex &previous) {
            currentRowChanged(current.row(), previous.row());
        });
    // A change to the new row's cells marks it touched, so leaving it submits the row instead of
    // dropping it.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft) {
        if (topLeft.row() == m_newRow)
            m_newRowTouched = true;
        updateButtons();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &KeywordGrid::updateButtons);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &KeywordGrid::updateButtons);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &KeywordGrid::updateButtons);
    // m_moving keeps this first placement from being taken for the user leaving a row.
    if (m_model->rowCount() > 0) {
        m_moving = true;
        m_view->setCurrentIndex(m_model->index(0, m_model->fieldIndex(kKeyword)));
        m_moving = false;
    }
    updateButtons();
    return true;
}

void KeywordGrid::close()
{
    if (m_model) {
        // The editor is dropped before the model goes, so nothing is committed into a deleted
        // model; unsubmitted edits are lost.
        m_delegate->cancelEditing();
        m_view->setModel(nullptr);
        delete m_model;
        m_model = nullptr;
    }
    if (QSqlDatabase::contains(m_connectionName)) {
        // The false argument fetches the connection without opening it just to close it.
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_newRow = -1;
    updateButtons();
}

bool KeywordGrid::postPending()
{
    if (!m_model)
        return true;
    m_delegate->finishEditing();
    // A new row with nothing typed is reverted rather than written as a blank record.
    if (m_newRow >= 0 && !m_newRowTouched) {
        m_model->revertRow(m_newRow);
        m_newRow = -1;
    }
    // With nothing dirty there is nothing to submit, and the post counts as done.
    const bool ok = !m_model->isDirty() || submit();
    updateButtons();
    return ok;
}

bool KeywordGrid::hasPendingChanges() const
{
    // An open editor counts as pending even before its text reaches the model.
    return m_model && (m_model->isDirty() || m_delegate->isEditing());
}

int KeywordGrid::currentRow() const
{
    return m_model ? m_view->currentIndex().row() : -1;
}

void KeywordGrid::currentRowChanged(int current, int previous)
{
    // Moves the grid makes itself, the first current row (previous is -1) and moves between cells
    // of one row need no post.
    if (m_moving || !m_model || previous < 0 || previous == current) {
        updateButtons();
        return;
    }
    // Rows are taken away and the current row is set back only once the view has finished
    // moving; doing it inside the move leaves the view with a selection of rows that are gone.
    if (previous == m_newRow && !m_newRowTouched) {
        // Leaving a new row with nothing typed in drops it.
        QMetaObject::invokeMethod(
            this,
            [this, previous] {
                if (!m_model || m_newRow != previous || m_newRowTouched)
                    return;
                m_newRow = -1;
                m_model->revertRow(previous);
                updateButtons();
            },
            Qt::QueuedConnection);
    } else if (m_model->isDirty() && !submit()) {
        // Stay on the row that could not be posted.
        QMetaObject::invokeMethod(
            this,
            [this, previous] {
                // The model may have been closed, or the row removed, before the queued call runs.
                if (!m_model || previous >= m_model->rowCount())
                    return;
                m_moving = true;
                // Keeps the column the user moved to; qMax turns an invalid current column (-1)
                // into 0.
                m_view->setCurrentIndex(m_model->index(previous, qMax(0, m_view->currentIndex().column())));
                m_moving = false;
                updateButtons();
            },
            Qt::QueuedConnection);
    }
    updateButtons();
}

void KeywordGrid::moveTo(int row)
{
    if (!m_model)
        return;
    // The typed text reaches the model first, so leaving the row submits it.
    m_delegate->finishEditing();
    // Example: with 5 rows, Next from row 4 asks for 5 and stays on 4.
    row = qBound(0, row, m_model->rowCount() - 1);
    const int column
        = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : m_model->fieldIndex(kKeyword);
    m_view->setCurrentIndex(m_model->index(row, column));
}

void KeywordGrid::insertRow()
{
    // A pending row must post first; when that fails no row is added.
    if (!m_model || !postPending())
        return;
    // The new row goes above the current one, or at the top when there is none.
    const int row = qMax(0, currentRow());
    if (!m_model->insertRow(row)) {
        showError(m_model->lastError().text());
        return;
    }
    m_newRow = row;
    m_newRowTouched = false;
    const QModelIndex index = m_model->index(row, m_model->fieldIndex(kKeyword));
    // m_moving keeps the jump to the new row from being handled as leaving the previous one.
    m_moving = true;
    m_view->setCurrentIndex(index);
    m_moving = false;
    m_view->edit(index);
    updateButtons();
}

void KeywordGrid::deleteRow()
{
    const int row = currentRow();
    // Without a current row, or when the user says no, nothing changes.
    if (row < 0 || !m_prompter.question(QStringLiteral("Delete record?")))
        return;
    m_delegate->cancelEditing();
    // Taken before revertRow, which removes an inserted row from the model, so no removeRow is
    // needed for it.
    const bool unposted = row == m_newRow;
    // An unposted new row simply goes; an edited row loses its unposted edits first.
    m_model->revertRow(row);
    if (unposted) {
        m_newRow = -1;
        updateButtons();
        return;
    }
    // On failure revertAll drops the pending removal and every other unsubmitted edit.
    if (!m_model->removeRow(row)) {
        showError(m_model->lastError().text());
        m_model->revertAll();
    }
    // The model keeps a blank row for a deleted one until it reads the table again.
    m_model->select();
    fetchAll();
    // A null id makes selectRowById use the old row number, which now shows the row that followed
    // the deleted one, or the last row.
    selectRowById(QVariant(), row);
    updateButtons();
}

void KeywordGrid::editRow()
{
    if (!m_model || m_model->rowCount() == 0)
        return;
    QModelIndex index = m_view->currentIndex();
    if (!index.isValid()) {
        index = m_model->index(0, m_model->fieldIndex(kKeyword));
        m_view->setCurrentIndex(index);
    }
    m_view->edit(index);
}

void KeywordGrid::cancelEdit()
{
    if (!m_model)
        return;
    m_delegate->cancelEditing();
    // revertAll drops every unsubmitted change, a pending new row included.
    m_model->revertAll();
    m_newRow = -1;
    updateButtons();
}

void KeywordGrid::refresh()
{
    // A fresh select would discard pending edits, so refresh does nothing while any exist; its
    // button is disabled then too.
    if (!m_model || hasPendingChanges())
        return;
    const int row = currentRow();
    // The row is found again by its ID, since re-reading may have moved it.
    const QVariant id = row >= 0 ? m_model->record(row).value(QStringLiteral("ID")) : QVariant();
    if (!m_model->select()) {
        showError(m_model->lastError().text());
        return;
    }
    fetchAll();
    selectRowById(id, row);
    updateButtons();
}

bool KeywordGrid::submit()
{
    // submitAll writes every dirty row; the new row is now in the table, so m_newRow is cleared.
    // On failure the cached edits stay for another try.
    if (m_model->submitAll()) {
        m_newRow = -1;
        return true;
    }
    showError(m_model->lastError().text());
    return false;
}

void KeywordGrid::showError(const QString &text)
{
    m_prompter.error(text);
}

void KeywordGrid::fetchAll()
{
    // Reading to the end releases the read lock that an unfinished query holds on the file.
    while (m_model->canFetchMore())
        m_model->fetchMore();
}

// Picks the row whose ID equals id; with a null id or no match it uses fallbackRow clamped to the
// last row, so 7 with 5 rows gives row 4.
void KeywordGrid::selectRowById(const QVariant &id, int fallbackRow)
{
    if (m_model->rowCount() == 0)
        return;
    int row = qBound(0, fallbackRow, m_model->rowCount() - 1);
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (!id.isNull() && m_model->record(i).value(QStringLiteral("ID")) == id) {
            row = i;
            break;
        }
    }
    m_moving = true;
    m_view->setCurrentIndex(m_model->index(row, m_model->fieldIndex(kKeyword)));
    m_moving = false;
}

// Example: with 3 rows and row 2 current, Next and Last are off; while editing, Post and Cancel
// are on and Edit and Refresh off.
void KeywordGrid::updateButtons()
{
    const bool open = m_model != nullptr;
    const int rows = open ? m_model->rowCount() : 0;
    const int row = currentRow();
    const bool editing = hasPendingChanges();
    m_buttons[First]->setEnabled(open && row > 0);
    m_buttons[Prior]->setEnabled(open && row > 0);
    m_buttons[Next]->setEnabled(open && row >= 0 && row < rows - 1);
    m_buttons[Last]->setEnabled(open && row >= 0 && row < rows - 1);
    m_buttons[Insert]->setEnabled(open);
    m_buttons[Delete]->setEnabled(open && row >= 0);
    m_buttons[Edit]->setEnabled(open && rows > 0 && !editing);
    m_buttons[Post]->setEnabled(open && editing);
    m_buttons[Cancel]->setEnabled(open && editing);
    m_buttons[Refresh]->setEnabled(open && !editing);
}

#include "keywordgrid.moc"
