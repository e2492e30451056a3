#pragma once

class BrowserToolbar;
class KeywordGrid;
class Prompter;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The widgets of the add-website dialog and their look, laid out once by setupUi as a designer's
// form would be; TfrmAddWebsite gives them their behaviour. Every widget is a child of the dialog,
// and those found by name carry their objectName.
class AddWebsiteUi final
{
public:
    // Lays out and styles dialog; the keyword grid asks and warns through prompter, which must
    // outlive it.
    void setupUi(QDialog *dialog, Prompter &prompter);

    // Top: browser buttons and address, the banner, the "perform a search" panel.
    QFrame *panURL = nullptr;
    BrowserToolbar *toolbar = nullptr;
    QLineEdit *edAddress = nullptr;
    QPushButton *bGo = nullptr;
    // Leaves before a site is learnt, when the bottom strip with its Cancel is not on show.
    QPushButton *bClose = nullptr;
    QProgressBar *progress = nullptr;
    QFrame *panEnterURL = nullptr;
    QLabel *labEnterURL = nullptr;
    QLabel *labAddressProblem = nullptr;
    QFrame *panTellSearch = nullptr;
    KeywordGrid *grid = nullptr;
    QLineEdit *txtUser = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLabel *labLoginInfo = nullptr;
    // Middle: a quiet placeholder (page 0) until the first page has arrived, then panWBBack, which
    // holds the browser.
    QStackedWidget *middle = nullptr;
    QFrame *panWBBack = nullptr;
    // Bottom: the learnt site's name and category, how it will be searched, Save.
    QFrame *panBottom = nullptr;
    QLabel *labReplayWay = nullptr;
    // What the page's result list holds, and the button to pick it by hand.
    QLabel *labFoundResults = nullptr;
    QPushButton *bPickResult = nullptr;
    QLineEdit *edName = nullptr;
    QComboBox *lstCategories = nullptr;
    QPushButton *bShowRequest = nullptr;
    QPushButton *bCancel = nullptr;
    QPushButton *bOK = nullptr;
};
