#pragma once

#include "core/exchange/catalogueimport.h"

#include <QDialog>
#include <QSet>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

// The import list: every site a file holds, with a tick box each (name, address, whether the
// catalogue has it already, why it cannot be used), the category the sites go to and whether sites
// already present are replaced. It writes nothing: the command reads choice() once it is accepted.
class TfrmImportSites final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmImportSites)

public:
    explicit TfrmImportSites(QWidget *parent = nullptr);

    // Fills the list. present: the address templates of the catalogue's sites; categories: its
    // category names. Usable sites are ticked, but those present already. A catalogue file offers
    // its own categories as the first choice.
    void setFile(const ExchangeFile &file, const QSet<QString> &present, const QStringList &categories,
        const QString &source);
    ImportChoice choice() const;

    QTreeWidget *list() const { return m_list; }
    int tickedCount() const;

private:
    void updateImportButton();

    bool m_catalogue = false;
    QLabel *m_source = nullptr;
    QLabel *m_notice = nullptr;
    QTreeWidget *m_list = nullptr;
    QComboBox *m_category = nullptr;
    QCheckBox *m_replace = nullptr;
    QPushButton *m_import = nullptr;
};
