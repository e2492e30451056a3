// The results pane's modes: the guidance of an empty or unticked project, the ready state with
// the search fields, and search mode with the searched-sites list; and the steps through that list.
// The pages and the run are in resultspane.cpp.
#include "gui/search/resultspane.h"

#include "core/store/databaseerror.h"
#include "gui/search/searchedsiteentries.h"
#include "gui/selection/searchfieldspanel.h"
#include "gui/widgets/prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

// With n rows and current row i, First and Previous are on unless i is 0, and Next and Last are on
// unless i is the last row; all four are off when n is 0. With no current row (i is -1) and n = 3,
// -1 differs from both 0 and 2, so all four are on.
void ResultsPane::EnableBrowseButtons()
{
    const int n = m_w.lstSelectSite->count();
    const int i = m_w.lstSelectSite->currentRow();
    m_w.dxFirst->setEnabled(n > 0 && i != 0);
    m_w.dxPrev->setEnabled(n > 0 && i != 0);
    m_w.dxNext->setEnabled(n > 0 && i != n - 1);
    m_w.dxLast->setEnabled(n > 0 && i != n - 1);
}

// Switches the pane to the searched-sites list: the list and its summary show, the top panel
// shrinks to 96, and the fields, Go, category management, backlink import and the popups box are
// put away or disabled until ClearSearchMode undoes each of these steps.
void ResultsPane::DoSearchMode()
{
    m_searchMode = true;
    m_w.lstSelectSite->show();
    m_entries->summary()->show();
    m_w.cxSearchAgain->show();
    m_w.bGo->hide();
    m_w.panTopSearch->setFixedHeight(96);
    m_w.sbSearchFields->hide();
    m_w.dxSiteCategoryManagement->setEnabled(false);
    m_w.dxImportBacklinks->setEnabled(false);
    EnableBrowseButtons();
    m_w.chkDisablePopups->setEnabled(false);
    emit searchModeEntered();
}

void ResultsPane::ClearSearchMode()
{
    // No site of this run starts any more; the pages that did stay until they are cleared.
    m_run->cancelFanOut();
    m_searchMode = false;
    m_w.lstSelectSite->hide();
    m_entries->summary()->hide();
    m_w.cxSearchAgain->hide();
    m_w.bGo->show();
    m_w.panTopSearch->setFixedHeight(200);
    // The fields panel is built from the database only while it has no controls, so a second call
    // reuses them; a DatabaseError is shown by the prompter and the rest of the mode change still
    // runs.
    try {
        if (m_fields.controlCount() == 0)
            m_fields.cxButton1Click(m_db);
    } catch (const DatabaseError &e) {
        m_prompter.error(e.message());
    }
    m_w.sbSearchFields->show();
    m_w.dxSiteCategoryManagement->setEnabled(true);
    m_w.dxImportBacklinks->setEnabled(true);
    // With the list hidden there is nothing to step through, so all four browse actions go off and
    // the browsers' panel is hidden.
    for (QAction *a : { m_w.dxFirst, m_w.dxPrev, m_w.dxNext, m_w.dxLast })
        a->setEnabled(false);
    m_w.chkDisablePopups->setEnabled(true);
    m_w.panBrowsers->hide();
    emit searchModeLeft();
}

// Sites ticked gives the ready state with the fields, which also leaves search mode; any other
// readiness shows its guidance text in panPleaseSelectSite and hides the search controls.
void ResultsPane::showReadiness(SiteSelection::Readiness readiness)
{
    if (readiness == SiteSelection::Readiness::SitesTicked) {
        m_w.panPleaseSelectSite->hide();
        m_w.chkDisablePopups->show();
        m_w.bGo->show();
        m_w.panTopSearch->setFixedHeight(200);
        try {
            if (m_fields.controlCount() == 0)
                m_fields.cxButton1Click(m_db);
            // If the fields cannot be built, the throw skips these lines, so search mode is not
            // cleared and no field takes the focus.
            m_w.sbSearchFields->show();
            ClearSearchMode();
            m_fields.focusFirstField(m_db);
        } catch (const DatabaseError &e) {
            m_prompter.error(e.message());
        }
        return;
    }

    QString text;
    switch (readiness) {
    case SiteSelection::Readiness::NoCategory:
        text = QStringLiteral("Please click \"Site Category Management\" to create some categories");
        break;
    case SiteSelection::Readiness::NoSite:
        // Backlink import is enabled once categories exist, so NoCategory leaves it as it was.
        m_w.dxImportBacklinks->setEnabled(true);
        text = QStringLiteral("Please click \"Add Website\" button to get started");
        break;
    case SiteSelection::Readiness::NoSiteTicked:
    case SiteSelection::Readiness::SitesTicked:
        m_w.dxImportBacklinks->setEnabled(true);
        text = QStringLiteral("Please Select Site(s) to Search");
        break;
    }
    m_w.panPleaseSelectSite->setText(text);
    m_w.panPleaseSelectSite->show();
    m_w.chkDisablePopups->hide();
    m_w.cxSearchAgain->hide();
    m_w.bGo->hide();
    m_w.sbSearchFields->hide();
    m_w.panTopSearch->setFixedHeight(96);
}

// The target row comes from the current row: Previous from row 0 or from no row gives -1, which
// clears the current row; Next from the last row gives count, which is out of range and leaves the
// row as it was; Last on an empty list gives -1. With 5 rows at row 4, Next yields 5 and row 4
// stays.
void ResultsPane::selectSearchedSite(SiteSelection::BrowseStep step)
{
    QListWidget *list = m_w.lstSelectSite;
    const int current = list->currentRow();
    int position = 0;
    switch (step) {
    case SiteSelection::BrowseStep::First:
        position = 0;
        break;
    case SiteSelection::BrowseStep::Previous:
        position = current < 0 ? -1 : current - 1;
        break;
    case SiteSelection::BrowseStep::Next:
        position = current + 1;
        break;
    case SiteSelection::BrowseStep::Last:
        position = list->count() - 1;
        break;
    }
    {
        // The selection handler runs once, below, also when the row stays the same.
        const QSignalBlocker block(list);
        if (position < 0) {
            list->setCurrentRow(-1);
            list->clearSelection();
        } else if (position < list->count()) {
            list->setCurrentRow(position);
        }
    }
    lstSelectSiteClick();
}

// Leaves the list as it is and only turns off the browse actions and hides the browsers' panel.
void ResultsPane::hideResults()
{
    for (QAction *a : { m_w.dxFirst, m_w.dxPrev, m_w.dxNext, m_w.dxLast })
        a->setEnabled(false);
    m_w.panBrowsers->hide();
}
