/*
 * Shows merged search results in a table under a filter line and a count label. MergedResultsModel
 * holds a flat copy of the rows; a QSortFilterProxyModel between it and the view filters every
 * column by fixed text and sorts by display text, and TermsDelegate paints each cell with the
 * search terms marked. Rows shown in the view are always mapped through the proxy to model rows,
 * so sorting and filtering never change what a chosen row means. setResults replaces all rows in
 * one model reset and puts the current row back by its link.
 */
#include "gui/search/resultstable.h"

#include <QAbstractTableModel>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

class MergedResultsModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The whole vector is swapped inside a model reset, which drops the view's current index and
    // selection; setResults saves the current link first for that reason.
    void setRows(const QVector<MergedResults::Row> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    // at must be a valid model row, from 0 to rowCount() - 1; callers pass source rows, never view
    // rows.
    const MergedResults::Row &row(int at) const { return m_rows.at(at); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table: only the invalid root parent has rows or columns.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ResultsTable::ColumnCount;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const MergedResults::Row &row = m_rows.at(index.row());
        // The tooltip gives the same text as the cell, so a cut-off title or snippet can be read
        // in full; the Sites cell names every site of the row, joined by ", ".
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            switch (index.column()) {
            case ResultsTable::TitleColumn:
                return row.title;
            case ResultsTable::SitesColumn:
                return row.siteNames().join(QStringLiteral(", "));
            case ResultsTable::PositionColumn:
                return row.position();
            case ResultsTable::LinkColumn:
                return row.url;
            case ResultsTable::SnippetColumn:
                return row.snippet;
            default:
                break;
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() == ResultsTable::PositionColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal headers get text; the vertical header is hidden by the constructor.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case ResultsTable::TitleColumn:
            return ResultsTable::tr("Title");
        case ResultsTable::SitesColumn:
            return ResultsTable::tr("Sites");
        case ResultsTable::PositionColumn:
            return ResultsTable::tr("Position");
        case ResultsTable::LinkColumn:
            return ResultsTable::tr("Link");
        case ResultsTable::SnippetColumn:
            return ResultsTable::tr("Snippet");
        default:
            break;
        }
        return {};
    }

private:
    QVector<MergedResults::Row> m_rows;
};

namespace {

// Paints a cell's text with the typed terms marked, as a find in a page marks them.
class TermsDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Each term is split on spaces, words shorter than 2 characters are dropped, and the rest are
    // escaped and joined with | into one case-insensitive pattern. Terms {"red apple", "x"} give
    // "red|apple"; if no word is left, m_terms is a default expression with an empty pattern,
    // which paint takes as nothing to mark.
    void setTerms(const QStringList &terms)
    {
        QStringList escaped;
        for (const QString &term : terms) {
            for (const QString &word : term.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (word.size() >= 2)
                    escaped << QRegularExpression::escape(word);
            }
        }
        m_terms = escaped.isEmpty()
            ? QRegularExpression()
            : QRegularExpression(escaped.join(QLatin1Char('|')), QRegularExpression::CaseInsensitiveOption);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        // The plain paint is used with no terms or when the cell's full text has no match.
        if (!m_terms.isValid() || m_terms.pattern().isEmpty() || !m_terms.match(text).hasMatch()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The style draws background, selection and focus with the text cleared, so the text is
        // painted only once, by the document below.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString plain = opt.text;
        opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        // The cell's text, elided to one line, with each term on a marker's colour.
        const QRect area
            = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
        // The text is elided before matching so marks fall on the characters actually shown; a
        // term cut by the ellipsis is not marked.
        const QString shown = opt.fontMetrics.elidedText(plain, Qt::ElideRight, area.width());
        QString html;
        qsizetype from = 0;
        auto matches = m_terms.globalMatch(shown);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // The text between matches and each match are HTML-escaped, so a < or & in a title
            // shows as written instead of opening markup.
            html += shown.mid(from, match.capturedStart() - from).toHtmlEscaped();
            html += QStringLiteral("<span style=\"background-color:#ffe98a;color:#000\">")
                + match.captured().toHtmlEscaped() + QStringLiteral("</span>");
            from = match.capturedEnd();
        }
        html += shown.mid(from).toHtmlEscaped();
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(0);
        doc.setHtml(html);
        painter->save();
        // The document is centred vertically in the text area: with an area 24 pixels high and a
        // document 16 high, it is moved 4 pixels down.
        painter->translate(area.left(), area.top() + (area.height() - doc.size().height()) / 2);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        // Unmarked text follows the selection's colour so it stays readable on the highlight,
        // while marked spans keep their own black on the marker colour.
        context.palette.setColor(QPalette::Text,
            opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                               : opt.palette.color(QPalette::Text));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

private:
    QRegularExpression m_terms;
};

} // namespace

ResultsTable::ResultsTable(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panResultsTable"));
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("edFilterResults"));
    m_filter->setPlaceholderText(tr("Filter the results (titles, sites, links, snippets)"));
    m_filter->setClearButtonEnabled(true);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("labResultsCount"));

    m_model = new MergedResultsModel(this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Key column -1 makes the filter match a row when any of its columns contains the typed text.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setSortRole(Qt::DisplayRole);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("tblResults"));
    m_view->setModel(m_proxy);
    // The view owns the delegate; setTerms casts itemDelegate() back to TermsDelegate, so another
    // delegate set here would have to be a TermsDelegate.
    m_view->setItemDelegate(new TermsDelegate(m_view));
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(-1, Qt::AscendingOrder); // the sites' order until the user sorts
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(TitleColumn, 360);
    m_view->setColumnWidth(SitesColumn, 160);
    m_view->setColumnWidth(PositionColumn, 70);
    m_view->setColumnWidth(LinkColumn, 280);
    m_view->installEventFilter(this);

    auto *top = new QHBoxLayout;
    top->addWidget(m_filter, 1);
    top->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);

    // Each change of the filter text refilters at once and updates the count.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_proxy->setFilterFixedString(text);
        showCount();
    });
    // The index is a view index; choose maps it through the proxy, so sorted or filtered rows
    // choose the right item.
    connect(m_view, &QTableView::activated, this, [this](const QModelIndex &index) { choose(index.row()); });
    // Down from the filter goes into the table.
    m_filter->installEventFilter(this);
    // Shows the count for the empty table from the start.
    showCount();
}

ResultsTable::~ResultsTable() = default;

// Down, Return or Enter in the filter move the focus into the table and are consumed when at least
// one row passes the filter, making the first shown row current if none is; with no rows shown the
// key reaches the line edit.
bool ResultsTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter)
            && m_proxy->rowCount() > 0) {
            m_view->setFocus(Qt::TabFocusReason);
            if (!m_view->currentIndex().isValid())
                m_view->setCurrentIndex(m_proxy->index(0, 0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The link of the current row is read from the model before the reset; afterwards the first model
// row with the same link becomes current again, mapped back to its view position. With no current
// row, an empty link or no row keeping that link, the table is left without a current row.
void ResultsTable::setResults(const MergedResults &results)
{
    // The row with the focus stays the current one as rows come in.
    const QModelIndex current = m_view->currentIndex();
    const QString currentLink
        = current.isValid() ? m_model->row(m_proxy->mapToSource(current).row()).link : QString();
    m_model->setRows(results.rows());
    if (!currentLink.isEmpty()) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->row(row).link == currentLink) {
                m_view->setCurrentIndex(m_proxy->mapFromSource(m_model->index(row, 0)));
                break;
            }
        }
    }
    showCount();
}

// The viewport is repainted so the new marks show without waiting for the next paint.
void ResultsTable::setTerms(const QStringList &terms)
{
    static_cast<TermsDelegate *>(m_view->itemDelegate())->setTerms(terms);
    m_view->viewport()->update();
}

// Clearing the filter text also refilters and recounts through textChanged; the count is set once
// more for the empty table.
void ResultsTable::clear()
{
    m_model->setRows({});
    m_filter->clear();
    showCount();
}

// Counts proxy rows, so rows hidden by the filter are left out.
int ResultsTable::rowCount() const
{
    return m_proxy->rowCount();
}

// A viewRow outside the shown rows gives an invalid index and a default Source; a row without
// sources gives a default Source as well, through value(0).
MergedResults::Source ResultsTable::sourceOf(int viewRow) const
{
    const QModelIndex source = m_proxy->mapToSource(m_proxy->index(viewRow, 0));
    if (!source.isValid())
        return {};
    return m_model->row(source.row()).sources.value(0);
}

void ResultsTable::choose(int viewRow)
{
    const MergedResults::Source source = sourceOf(viewRow);
    // A negative site in the source emits nothing, so a default Source chooses nothing.
    if (source.site >= 0)
        emit itemChosen(source.site, source.position);
}

// While the filter hides nothing the label reads "%n result(s)" with the plural chosen by count;
// otherwise "3 of 10 results" for 3 rows shown out of 10.
void ResultsTable::showCount()
{
    const int all = m_model->rowCount();
    const int shown = m_proxy->rowCount();
    m_count->setText(
        shown == all ? tr("%n result(s)", nullptr, all) : tr("%1 of %2 results").arg(shown).arg(all));
}
