#pragma once

#include "core/results/resultlinks.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class MergedResultsModel;

// The merged results of a search in one table (tblResults): every item of every site, items with
// the same link in one row that names each site that had it; sortable by any column, filtered as
// one types in edFilterResults, the typed terms highlighted. Enter or a double click on a row
// chooses it (itemChosen). It is filled as the sites are read; it never waits for them.
class ResultsTable final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsTable)

public:
    enum Column
    {
        TitleColumn,
        SitesColumn,
        PositionColumn,
        LinkColumn,
        SnippetColumn,
        ColumnCount
    };

    explicit ResultsTable(QWidget *parent = nullptr);
    ~ResultsTable() override;

    // The rows of results, kept as they are sorted and filtered.
    void setResults(const MergedResults &results);
    void setTerms(const QStringList &terms);
    void clear();
    int rowCount() const; // the rows shown, after the filter
    QTableView *view() const { return m_view; }
    QLineEdit *filterBox() const { return m_filter; }
    // The source of the row shown at viewRow that the row was chosen for: its first site.
    MergedResults::Source sourceOf(int viewRow) const;

signals:
    void itemChosen(int site, int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int viewRow);
    void showCount();

    MergedResultsModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTableView *m_view;
    QLineEdit *m_filter;
    QLabel *m_count;
};
