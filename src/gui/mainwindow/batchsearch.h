#pragma once

#include "gui/web/browser.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>

class SecretStore;

// What the command line asks of a search without a window.
struct BatchRequest
{
    QString project; // PROJECT.tdl, absolute
    QString exportFile; // .json, .csv or .html, absolute
    QString term; // fills the first search field; may be empty when fields are named
    QVector<std::pair<QString, QString>> fields; // NAME=VALUE: a search field by its name
    QStringList categories; // the sites of these categories; none: of the categories ticked last
};

// Runs one search of a project without showing a window: opens a copy of the project in the
// program folder, fills the search fields, searches the sites with the window's pacing, ways and
// logins (one SearchRun, the settings of fanout.txt), waits until every site has its verdict (each
// bounded by the per-site time limit), and writes the export the window would write for the same
// run. Messages go to stderr.
class BatchSearch final
{
public:
    BatchSearch(const QString &programFolder, const QString &configFolder, BrowserFactory browsers,
        SecretStore *secrets);

    // The process's exit status: 0 once the file is written; 1 when the project cannot be opened or
    // the file cannot be written; 2 for a request that names what the project lacks.
    int run(const BatchRequest &request);

private:
    QString m_programFolder;
    QString m_configFolder;
    BrowserFactory m_browsers;
    SecretStore *m_secrets;
};
