/*
 * Drives the Edit Site dialog and the Delete Site command through an EditingHarness, which builds
 * a catalogue database with categories and sites, selects a site and plays the user. Each test
 * installs a show-modal hook on the editing command. cxEditSiteClick fills the shared TfrmEditSite
 * from the selected row and passes it to the hook, which types, clicks and closes while the test
 * checks the dialog's tag: 0 unchanged, 1 changed, 2 saved. Questions and warnings go to
 * h.prompter, which records their text and kind and answers from a queue. The tests then read the
 * sites table and the site list to see what was written and whether the list was rebuilt.
 */
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "core/store/siteextras.h"
#include "editingharness.h"
#include "fakesecretstore.h"
#include "gui/mainwindow/searchmain.h"
#include "gui/selection/siteselection.h"
#include "gui/sites/editsite.h"
#include "gui/sites/siteediting.h"
#include "gui/widgets/loginsecrets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

// The "Edit Site" dialog with its command, and "Delete Site".
class TestEditSite : public QObject
{
    Q_OBJECT

private slots:
    void fillsBoxesFromTheSelectedSite();
    void showRequestShowsTheBoxesAsTheyWillBeSent();
    void changeStateAndCloseQuestion_data();
    void changeStateAndCloseQuestion();
    void saveWritesEveryColumnTrimmed_data();
    void saveWritesEveryColumnTrimmed();
    void typedLimitsDoNotCutStoredValues();
    void aPasswordTypedIntoTheLoginGoesToTheSecretStore();
    void wayOfSearchingIsShownAndChanged_data();
    void wayOfSearchingIsShownAndChanged();
    void refusedSaveKeepsTheDialogAndEdits();
    void deleteSite_data();
    void deleteSite();
    void deletingTheLastSiteRecountsForTheGuidance();
};

namespace {

// The question asked when the dialog is closed with unsaved edits; Yes lets it close and No keeps
// it open with the edits.
const QString kAbandon = QStringLiteral("Are you sure you want to abandon changes?");

// Looks a line edit up by object name, such as "edName" or "txtURL"; null when no QLineEdit has
// that name.
QLineEdit *box(QDialog &dialog, const char *name)
{
    return dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
}

// The category combo box, whose items the tests expect in alphabetical order with General among
// them.
QComboBox *categoryPicker(QDialog &dialog)
{
    return dialog.findChild<QComboBox *>(QStringLiteral("lstCategories"));
}

// Replaces the box's text as a paste does: the box reports it as the user's edit.
void typeInto(QLineEdit *edit, const QString &text)
{
    // Selecting first makes insert replace the whole text instead of adding to it.
    edit->selectAll();
    edit->insert(text);
}

// Reads one column of one sites row as text. The column name is spliced into the SQL with arg,
// while the ID is bound as an integer, so siteColumn(h, "Category", "1") runs SELECT Category FROM
// sites WHERE ID = 1.
QString siteColumn(EditingHarness &h, const QString &column, const QString &id)
{
    return h.value(QStringLiteral("SELECT %1 FROM sites WHERE ID = ?1").arg(column), { id.toLongLong() });
}

} // namespace

// With nothing selected, Edit Site does nothing. With a site selected, every box, the sorted
// category list and the current category come from that row. Cancel on an untouched dialog closes
// it with no question, no save and no rebuilt list.
void TestEditSite::fillsBoxesFromTheSelectedSite()
{
    // Alpha is in category 3 and beta in category 2; the checks below expect these to show as
    // Auctions and Books.
    EditingHarness h({ QStringLiteral("Books"), QStringLiteral("Auctions") },
        { { QStringLiteral("Alpha"), 3, QStringLiteral("http://a.test/?q=[ZPQ-SEARCH-TERM]"),
              QStringLiteral("q=[ZPQ-SEARCH-TERM]&x=1") },
            { QStringLiteral("beta"), 2 } });
    QVERIFY(h.prompter.shown.isEmpty());
    // The login address and body are written straight into row 1, so the login boxes have values
    // to show.
    h.db().execute(QStringLiteral("UPDATE sites SET login_site_url = ?1, login_site_post = ?2 WHERE ID = 1"),
        { QStringLiteral("http://a.test/login"), QStringLiteral("user=me&pass=pw") });
    // Rebuilds the site list from the database before any site is selected.
    h.selection().showFilteredRecords();

    int shown = 0;
    // The command passes its dialog to this hook, which plays the user; shown counts how often the
    // hook runs.
    h.editing().setShowModal([&](QDialog &) { ++shown; });
    h.editing().cxEditSiteClick(); // no site selected
    // Without a selection the hook is never called.
    QCOMPARE(shown, 0);

    h.selectSite(QStringLiteral("Alpha"));
    h.editing().setShowModal([&](QDialog &dialog) {
        ++shown;
        // The hook gets the harness's single TfrmEditSite, so the same dialog object serves every
        // site and must be refilled each time.
        QCOMPARE(&dialog, static_cast<QDialog *>(&h.editSite()));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Site"));
        QCOMPARE(h.editSite().tag(), 0);
        QCOMPARE(box(dialog, "edName")->text(), QStringLiteral("Alpha"));
        QComboBox *picker = categoryPicker(dialog);
        QStringList items;
        for (int i = 0; i < picker->count(); ++i)
            items << picker->itemText(i);
        QCOMPARE(items, (QStringList { "Auctions", "Books", "General" }));
        QCOMPARE(picker->currentText(), QStringLiteral("Auctions"));
        QCOMPARE(box(dialog, "txtURL")->text(), QStringLiteral("http://a.test/?q=[ZPQ-SEARCH-TERM]"));
        QCOMPARE(box(dialog, "txtPosts")->text(), QStringLiteral("q=[ZPQ-SEARCH-TERM]&x=1"));
        QCOMPARE(box(dialog, "txtLoginURL")->text(), QStringLiteral("http://a.test/login"));
        QCOMPARE(box(dialog, "txtLoginPost")->text(), QStringLiteral("user=me&pass=pw"));
        // Shown first, so the test can see Cancel hide it.
        dialog.show();
        h.editSite().bCancelClick();
        QVERIFY(!dialog.isVisible());
    });
    h.editing().cxEditSiteClick();
    QCOMPARE(shown, 1);
    QVERIFY(h.prompter.shown.isEmpty());
    // dirty counts how often the project was marked modified; a cancelled edit leaves it at 0.
    QCOMPARE(h.dirty, 0);
    QCOMPARE(h.selection().selectedSite(), h.siteIndex(QStringLiteral("Alpha"))); // no refresh

    // Reused for the next site: every box refilled, the state back to unchanged.
    h.selectSite(QStringLiteral("beta"));
    h.editing().setShowModal([&](QDialog &dialog) {
        // The tag is back to 0, and boxes that Alpha filled are emptied where beta has no value.
        QCOMPARE(h.editSite().tag(), 0);
        QCOMPARE(box(dialog, "edName")->text(), QStringLiteral("beta"));
        QCOMPARE(categoryPicker(dialog)->currentText(), QStringLiteral("Books"));
        QCOMPARE(box(dialog, "txtPosts")->text(), QString());
        QCOMPARE(box(dialog, "txtLoginURL")->text(), QString());
    });
    h.editing().cxEditSiteClick();
}

// Show Request previews the request built from the boxes' current text, not from the stored row. A
// typed body is trimmed, the stored charset and the login step are included, the login password
// stays masked until revealed, and nothing is saved.
void TestEditSite::showRequestShowsTheBoxesAsTheyWillBeSent()
{
    EditingHarness h({ QStringLiteral("Books") },
        { { QStringLiteral("Alpha"), 2, QStringLiteral("http://a.test/find"),
            QStringLiteral("q=[ZPQ-SEARCH-TERM]&x=1") } });
    h.db().execute(
        QStringLiteral("UPDATE sites SET login_site_url = 'http://a.test/login?user=me&password=s%40fe'"));
    // The charset is kept in the site's extras rather than in the sites row, and the preview reads
    // it from there.
    SiteExtras extras(h.db());
    SiteRecipe stored;
    stored.charset = QStringLiteral("windows-1251");
    extras.write(1, stored);
    h.selection().showFilteredRecords();
    h.selectSite(QStringLiteral("Alpha"));

    QString text;
    QString revealed;
    h.editing().setShowModal([&](QDialog &dialog) {
        dialog.show();
        // An edit not saved yet is what the window shows: the boxes as they will be sent.
        typeInto(box(dialog, "txtPosts"), QStringLiteral(" q=[ZPQ-SEARCH-TERM]&lang=ru "));
        dialog.findChild<QPushButton *>(QStringLiteral("bShowRequest"))->click();
        // The preview is its own dialog, found as a child of the edit dialog.
        auto *shown = dialog.findChild<QDialog *>(QStringLiteral("dlgLearntRequest"));
        QVERIFY(shown && shown->isVisible());
        auto *textBox = shown->findChild<QPlainTextEdit *>(QStringLiteral("txtLearntRequest"));
        QVERIFY(textBox && textBox->isReadOnly());
        text = textBox->toPlainText();
        // The password is masked until Show Password, which shows it and then hides it again.
        auto *showPassword = shown->findChild<QPushButton *>(QStringLiteral("btnShowPassword"));
        QVERIFY(showPassword);
        showPassword->click();
        revealed = textBox->toPlainText();
        showPassword->click();
        // A second click hides the password again, so the text matches the masked version read
        // before.
        QCOMPARE(textBox->toPlainText(), text);
        shown->close();
        // The typed body makes the dialog changed, so Cancel asks kAbandon; this queued Yes lets
        // it close.
        h.prompter.answers << true;
        h.editSite().bCancelClick();
    });
    h.editing().cxEditSiteClick();
    // The typed " q=[ZPQ-SEARCH-TERM]&lang=ru " appears trimmed after the Body label.
    QVERIFY(text.contains(QStringLiteral("Body:     q=[ZPQ-SEARCH-TERM]&lang=ru\n")));
    QVERIFY(text.contains(QStringLiteral("Charset:  windows-1251\n")));
    QVERIFY2(text.contains(QStringLiteral(
                 "Login step (sent before the search in every search run)\n"
                 "  Method:   GET\n"
                 "  Address:  http://a.test/login?user=me&password=\u2022\u2022\u2022\u2022\n")),
        qPrintable(text));
    // The stored password s%40fe appears nowhere in the masked text.
    QVERIFY(!text.contains(QStringLiteral("s%40fe")));
    // Revealing swaps only the four bullets back to s%40fe; every other character of the text is
    // the same.
    QCOMPARE(revealed,
        QString(text).replace(
            QStringLiteral("password=\u2022\u2022\u2022\u2022"), QStringLiteral("password=s%40fe")));
    // The sample request goes as a POST to the stored address. Its body follows on its own line,
    // with the placeholder replaced by a sample term that is form-encoded as red+shoes.
    QVERIFY2(text.contains(QStringLiteral("  POST http://a.test/find\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\n  q=red+shoes&lang=ru\n")), qPrintable(text));
    // The extras set no way, so the last line names the learnt request as the way of searching.
    QVERIFY2(
        text.endsWith(QStringLiteral("\nWay of searching: sending the learnt request\n")), qPrintable(text));
    // Nothing was saved by looking.
    QCOMPARE(siteColumn(h, QStringLiteral("site_post"), QStringLiteral("1")),
        QStringLiteral("q=[ZPQ-SEARCH-TERM]&x=1"));
}

// Each row pairs one control, or none, with one way of closing: the Cancel button, Esc in the name
// box, or the window's close box.
void TestEditSite::changeStateAndCloseQuestion_data()
{
    QTest::addColumn<QString>("changed"); // the control the user changes; empty for none
    QTest::addColumn<QString>("closeBy");
    QTest::newRow("untouched, Cancel") << QString() << QStringLiteral("cancel");
    QTest::newRow("untouched, close box") << QString() << QStringLiteral("close box");
    QTest::newRow("untouched, Esc") << QString() << QStringLiteral("escape");
    QTest::newRow("name typed, Cancel") << QStringLiteral("edName") << QStringLiteral("cancel");
    QTest::newRow("URL typed, Esc") << QStringLiteral("txtURL") << QStringLiteral("escape");
    QTest::newRow("post typed, close box") << QStringLiteral("txtPosts") << QStringLiteral("close box");
    QTest::newRow("login URL typed, Cancel") << QStringLiteral("txtLoginURL") << QStringLiteral("cancel");
    QTest::newRow("login post typed, Esc") << QStringLiteral("txtLoginPost") << QStringLiteral("escape");
    QTest::newRow("category changed, Cancel") << QStringLiteral("lstCategories") << QStringLiteral("cancel");
}

// Any change sets the tag to 1, and then every way of closing asks kAbandon. No keeps the dialog
// and the edit, Yes closes it, and nothing reaches the database.
void TestEditSite::changeStateAndCloseQuestion()
{
    QFETCH(QString, changed);
    QFETCH(QString, closeBy);
    // Alpha is in category 1, which shows as General. Its URL is the harness default checked at
    // the end.
    EditingHarness h({ QStringLiteral("Books") }, { { QStringLiteral("Alpha"), 1 } });
    h.selectSite(QStringLiteral("Alpha"));
    TfrmEditSite &edit = h.editSite();

    h.editing().setShowModal([&](QDialog &dialog) {
        dialog.show();
        const auto close = [&] {
            if (closeBy == QLatin1String("cancel"))
                dialog.findChild<QPushButton *>(QStringLiteral("bCancel"))->click();
            else if (closeBy == QLatin1String("escape"))
                QTest::keyClick(box(dialog, "edName"), Qt::Key_Escape);
            else
                dialog.close();
        };
        // Key_Up moves the combo box by one item, which counts as a user change; any character
        // typed into a line edit counts as one too.
        if (changed == QLatin1String("lstCategories"))
            QTest::keyClick(categoryPicker(dialog), Qt::Key_Up); // from General to Books
        else if (!changed.isEmpty())
            QTest::keyClicks(dialog.findChild<QLineEdit *>(changed), QStringLiteral("x"));
        QCOMPARE(edit.tag(), changed.isEmpty() ? 0 : 1);

        if (changed.isEmpty()) {
            close();
            QVERIFY(h.prompter.shown.isEmpty());
            QVERIFY(!dialog.isVisible());
            return;
        }
        // One answer per close: No the first time, Yes the second.
        h.prompter.answers = { false, true };
        close();
        QCOMPARE(h.prompter.shown, QStringList { kAbandon });
        QCOMPARE(h.prompter.kinds, QStringList { "question" });
        QVERIFY(dialog.isVisible()); // No keeps it open, with the edit
        QCOMPARE(edit.tag(), 1);
        close();
        QCOMPARE(h.prompter.shown, (QStringList { kAbandon, kAbandon }));
        QVERIFY(!dialog.isVisible());
    });
    h.editing().cxEditSiteClick();
    // Both queued answers were used, so exactly two questions were asked.
    QVERIFY(h.prompter.answers.isEmpty());
    QCOMPARE(h.dirty, 0);
    // The abandoned edit left the row as it was, category 1 included.
    QCOMPARE(siteColumn(h, QStringLiteral("site_name"), QStringLiteral("1")), QStringLiteral("Alpha"));
    QCOMPARE(siteColumn(h, QStringLiteral("Category"), QStringLiteral("1")), QStringLiteral("1"));
    QCOMPARE(siteColumn(h, QStringLiteral("site_url"), QStringLiteral("1")),
        QStringLiteral("http://127.0.0.1/search?q=[ZPQ-SEARCH-TERM]"));
}

// With LoginSecrets attached to the dialog, a login body that keeps the %5BZPQ-PASSWORD%5D token
// keeps its stored key. A password typed in its place is replaced by the token, and the password
// is saved in the secret store under a new key.
void TestEditSite::aPasswordTypedIntoTheLoginGoesToTheSecretStore()
{
    EditingHarness h({ QStringLiteral("Books") }, { { QStringLiteral("Alpha"), 2 } });
    h.db().execute(
        QStringLiteral("UPDATE sites SET login_site_url = 'http://a.test/login', "
                       "login_site_post = 'user=me&password=%5BZPQ-PASSWORD%5D', login_is_post = 1"));
    // Row 1 already has the secret key old-key, which the first save must leave alone.
    SiteExtras(h.db()).writeLoginSecret(1, QStringLiteral("old-key"));
    FakeSecretStore store;
    LoginSecrets secrets(h.db(), store);
    h.editSite().setLoginSecrets(&secrets);

    // Reopens Alpha, replaces the login body, saves with OK (tag 2) and returns the recipe read
    // back from the catalogue.
    const auto save = [&](const QString &loginBody) {
        h.selection().showFilteredRecords();
        h.selectSite(QStringLiteral("Alpha"));
        h.editing().setShowModal([&](QDialog &dialog) {
            dialog.show();
            typeInto(box(dialog, "txtLoginPost"), loginBody);
            dialog.findChild<QPushButton *>(QStringLiteral("bOK"))->click();
            QCOMPARE(h.editSite().tag(), 2);
        });
        h.editing().cxEditSiteClick();
        return CatalogueStore(h.db()).recipe(QStringLiteral("1"));
    };
    // A login left with its token keeps its key.
    SiteRecipe stored = save(QStringLiteral("user=me&password=%5BZPQ-PASSWORD%5D&remember=1"));
    QCOMPARE(stored.loginSecret, QStringLiteral("old-key"));
    QVERIFY(store.secrets.isEmpty());
    // A new password typed in its place goes to the store under a key of its own.
    stored = save(QStringLiteral("user=me&password=n%C3%A9w"));
    // The typed n%C3%A9w is replaced by the token in the stored body.
    QCOMPARE(stored.loginBody, QStringLiteral("user=me&password=%5BZPQ-PASSWORD%5D"));
    QVERIFY(!stored.loginSecret.isEmpty() && stored.loginSecret != QLatin1String("old-key"));
    // The store holds the decoded password, néw from the percent-encoded UTF-8; QTRY polls for up
    // to 2000 ms for it to appear.
    QTRY_COMPARE_WITH_TIMEOUT(store.secrets.value(stored.loginSecret), QStringLiteral("n\u00e9w"), 2000);
}

// Each row gives the five typed values, what each column should then hold, and the expected
// is_post and login_is_post flags.
void TestEditSite::saveWritesEveryColumnTrimmed_data()
{
    QTest::addColumn<QStringList>("typed"); // name, URL, post, login URL, login post
    QTest::addColumn<QStringList>("stored"); // the same columns as stored
    QTest::addColumn<QString>("isPost");
    QTest::addColumn<QString>("loginIsPost");

    // Leading and trailing blanks, tabs and line breaks are removed; the double space inside the
    // name stays.
    QTest::newRow("blanks and control characters around, inner ones kept")
        << QStringList { " \tNew  name \r\n", "  http://b.test/?q=[ZPQ-SEARCH-TERM]\t",
               " a=1&q=[ZPQ-SEARCH-TERM] ", "\thttp://b.test/login ", " user=u&pass=p\n" }
        << QStringList { "New  name", "http://b.test/?q=[ZPQ-SEARCH-TERM]", "a=1&q=[ZPQ-SEARCH-TERM]",
               "http://b.test/login", "user=u&pass=p" }
        << "1"
        << "1";
    // Bodies of blanks only trim to empty, and both flags come out 0; the non-empty bodies in the
    // other rows give 1.
    QTest::newRow("bodies of blanks only are empty, so GET")
        << QStringList { "Site", "http://b.test/?q=[ZPQ-SEARCH-TERM]", "   \t ", "http://b.test/login", "  " }
        << QStringList { "Site", "http://b.test/?q=[ZPQ-SEARCH-TERM]", "", "http://b.test/login", "" } << "0"
        << "0";
    QTest::newRow("everything empty is saved as empty")
        << QStringList { "", "", "", "", "" } << QStringList { "", "", "", "", "" } << "0"
        << "0";
    // Quotes, markup and SQL column names are stored literally; the URL box, for example, saves
    // the plain text site_url.
    QTest::newRow("quotes, markup and column names stored as typed")
        << QStringList { "Say \"hi\" & 'bye' <b>", "site_url", "is_post", "ID", "Category" }
        << QStringList { "Say \"hi\" & 'bye' <b>", "site_url", "is_post", "ID", "Category" } << "1"
        << "1";
}

// Saves with Enter, then checks every column. Typed values are trimmed and the category is
// changed. The login username and password are untouched, the other row is unchanged, and the list
// is rebuilt with the other site still unticked.
void TestEditSite::saveWritesEveryColumnTrimmed()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, stored);
    QFETCH(QString, isPost);
    QFETCH(QString, loginIsPost);
    EditingHarness h({ QStringLiteral("Books") },
        { { QStringLiteral("Alpha"), 1, QStringLiteral("http://a.test/?q=[ZPQ-SEARCH-TERM]"),
              QStringLiteral("q=[ZPQ-SEARCH-TERM]") },
            { QStringLiteral("Other"), 1 } });
    // login_username and login_password are set only to prove that the save leaves them as they
    // were.
    h.db().execute(
        QStringLiteral("UPDATE sites SET login_site_url = 'http://a.test/in', login_site_post = 'p=1', "
                       "login_is_post = 1, login_username = 'keep', login_password = 'secret'"));
    h.selection().showFilteredRecords();
    // Unticked first, so the rebuilt list can show whether the tick survives the save.
    h.userTicksSite(QStringLiteral("Other"), false);
    h.selectSite(QStringLiteral("Alpha"));

    h.editing().setShowModal([&](QDialog &dialog) {
        dialog.show();
        const char *const names[] = { "edName", "txtURL", "txtPosts", "txtLoginURL", "txtLoginPost" };
        for (int i = 0; i < 5; ++i)
            typeInto(box(dialog, names[i]), typed.at(i));
        // Typing alone marks the dialog changed.
        QCOMPARE(h.editSite().tag(), 1);
        categoryPicker(dialog)->setCurrentIndex(categoryPicker(dialog)->findText(QStringLiteral("Books")));
        QTest::keyClick(box(dialog, "txtLoginPost"), Qt::Key_Return); // Enter is Save
        QVERIFY(h.prompter.shown.isEmpty());
        // Saved: tag 2, no message, and the dialog closed.
        QCOMPARE(h.editSite().tag(), 2);
        QVERIFY(!dialog.isVisible());
    });
    h.editing().cxEditSiteClick();

    const ResultTable row = h.db().query(QStringLiteral("SELECT * FROM sites WHERE ID = 1"));
    const QStringList columns { "site_name", "site_url", "site_post", "login_site_url", "login_site_post" };
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(row.text(columns.at(i)), stored.at(i));
    QCOMPARE(row.text(QStringLiteral("is_post")), isPost);
    QCOMPARE(row.text(QStringLiteral("login_is_post")), loginIsPost);
    // Books has ID 2 in this catalogue.
    QCOMPARE(row.text(QStringLiteral("Category")), QStringLiteral("2"));
    QCOMPARE(row.text(QStringLiteral("login_username")), QStringLiteral("keep"));
    QCOMPARE(row.text(QStringLiteral("login_password")), QStringLiteral("secret"));
    QCOMPARE(siteColumn(h, QStringLiteral("site_name"), QStringLiteral("2")), QStringLiteral("Other"));

    // Marked modified and listed again, with the other site's tick kept.
    QCOMPARE(h.dirty, 1);
    // Found in the rebuilt list under its trimmed stored name; for the all-empty row that is the
    // empty name.
    const int k = h.siteIndex(stored.at(0));
    QVERIFY(k >= 0);
    // The recipe read by the list entry's ID carries the new post body and login address.
    const SiteRecipe listed = CatalogueStore(h.db()).recipe(h.selection().sites().entry(k).id);
    QCOMPARE(listed.bodyTemplate, stored.at(2));
    QCOMPARE(listed.loginAddress, stored.at(3));
    QVERIFY(h.siteNames().contains(QStringLiteral("Other (unticked)")));
}

// Box length limits only stop typing. Values longer than the limits load in full and are written
// back unchanged, while keystrokes past a limit are dropped.
void TestEditSite::typedLimitsDoNotCutStoredValues()
{
    // 300 and over 3000 characters, beyond both limits.
    const QString longName = QString(300, QLatin1Char('N'));
    const QString longPost = QStringLiteral("q=[ZPQ-SEARCH-TERM]&state=") + QString(3000, QLatin1Char('s'));
    EditingHarness h(
        {}, { { longName, 1, QStringLiteral("http://a.test/"), longPost }, { QStringLiteral("Short"), 1 } });

    // A learnt body far beyond what the box lets the user type survives an edit of another box.
    h.selectSite(longName);
    h.editing().setShowModal([&](QDialog &dialog) {
        QCOMPARE(box(dialog, "edName")->text(), longName);
        QCOMPARE(box(dialog, "txtPosts")->text(), longPost);
        // Only the URL is changed, so the name and post go back exactly as loaded.
        typeInto(box(dialog, "txtURL"), QStringLiteral("http://b.test/"));
        h.editSite().bOKClick();
    });
    h.editing().cxEditSiteClick();
    QCOMPARE(siteColumn(h, QStringLiteral("site_name"), QStringLiteral("1")), longName);
    QCOMPARE(siteColumn(h, QStringLiteral("site_post"), QStringLiteral("1")), longPost);
    QCOMPARE(
        siteColumn(h, QStringLiteral("site_url"), QStringLiteral("1")), QStringLiteral("http://b.test/"));

    // Typing stops at 255 characters for the name and 1024 for the other boxes.
    h.selectSite(QStringLiteral("Short"));
    h.editing().setShowModal([&](QDialog &dialog) {
        box(dialog, "edName")->clear();
        // 300 keystrokes leave 255 characters.
        QTest::keyClicks(box(dialog, "edName"), QString(300, QLatin1Char('n')));
        // 1100 keystrokes leave 1024 characters.
        QTest::keyClicks(box(dialog, "txtLoginPost"), QString(1100, QLatin1Char('p')));
        h.editSite().bOKClick();
    });
    h.editing().cxEditSiteClick();
    QCOMPARE(siteColumn(h, QStringLiteral("site_name"), QStringLiteral("2")), QString(255, QLatin1Char('n')));
    QCOMPARE(siteColumn(h, QStringLiteral("login_site_post"), QStringLiteral("2")),
        QString(1024, QLatin1Char('p')));
}

// A refused UPDATE shows the database error as a warning and keeps the dialog open, with its edits
// and tag 1. Once the trigger is dropped, the same OK saves.
void TestEditSite::refusedSaveKeepsTheDialogAndEdits()
{
    EditingHarness h({}, { { QStringLiteral("Alpha"), 1 } });
    // The trigger aborts every UPDATE of sites with the message refused by test, which the warning
    // repeats after its fixed text.
    h.db().execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON sites BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    h.selectSite(QStringLiteral("Alpha"));

    h.editing().setShowModal([&](QDialog &dialog) {
        dialog.show();
        // Without moving to the end first, typing would replace the selected name.
        QTest::keyClick(box(dialog, "edName"), Qt::Key_End); // the name comes selected
        QTest::keyClicks(box(dialog, "edName"), QStringLiteral(" two"));
        h.editSite().bOKClick();
        QCOMPARE(h.prompter.shown,
            QStringList { "Error writing to Database - please contact tech support.\r\nrefused by test" });
        QCOMPARE(h.prompter.kinds, QStringList { "warning" });
        QVERIFY(dialog.isVisible());
        QCOMPARE(h.editSite().tag(), 1);
        QCOMPARE(box(dialog, "edName")->text(), QStringLiteral("Alpha two"));

        // Once the database takes it, the same edits save.
        h.db().execute(QStringLiteral("DROP TRIGGER refuse"));
        h.editSite().bOKClick();
        QVERIFY(!dialog.isVisible());
    });
    h.editing().cxEditSiteClick();
    // Only the second, successful save marks the project modified.
    QCOMPARE(h.dirty, 1);
    QCOMPARE(h.siteNames(), QStringList { "Alpha two" });
}

// yes is the answer to the confirmation; refused adds a trigger that aborts every DELETE on sites.
void TestEditSite::deleteSite_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("refused");
    QTest::newRow("Yes") << true << false;
    QTest::newRow("No changes nothing") << false << false;
    QTest::newRow("Yes, but the database refuses") << true << true;
}

// Deletes the site with quotes in its name. Only Yes with a working database removes row 2, marks
// the project modified, lowers siteTotal and rebuilds the list with zeta still unticked. Otherwise
// the list, the count and the selection stay as they were.
void TestEditSite::deleteSite()
{
    QFETCH(bool, yes);
    QFETCH(bool, refused);
    EditingHarness h({ QStringLiteral("Books") },
        { { QStringLiteral("Alpha"), 1 }, { QStringLiteral("Say \"hi\""), 2 },
            { QStringLiteral("zeta"), 1 } });
    if (refused) {
        h.db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON sites BEGIN SELECT "
                                      "RAISE(ABORT, 'refused by test'); END"));
    }
    // zeta is unticked so the rebuilt list can show whether ticks survive the deletion.
    h.userTicksSite(QStringLiteral("zeta"), false);
    const QStringList before = h.siteNames();
    QCOMPARE(h.selection().siteTotal(), 3);

    h.editing().cxDeleteSiteClick(); // nothing selected: nothing asked
    QVERIFY(h.prompter.shown.isEmpty());

    h.selectSite(QStringLiteral("Say \"hi\""));
    h.prompter.answers = { yes };
    h.editing().cxDeleteSiteClick();
    // The name is quoted as it stands, inner quotes included.
    QStringList expectedShown { "Are you sure you wish to delete \"Say \"hi\"\"?" };
    if (refused)
        expectedShown << QStringLiteral(
            "Error writing to Database - please contact tech support.\r\nrefused by test");
    QCOMPARE(h.prompter.shown, expectedShown);

    // Only Yes with no refusal deletes.
    const bool deleted = yes && !refused;
    QCOMPARE(h.value(QStringLiteral("SELECT COUNT(*) FROM sites WHERE ID = 2")), deleted ? "0" : "1");
    QCOMPARE(h.dirty, deleted ? 1 : 0);
    QCOMPARE(h.selection().siteTotal(), deleted ? 2 : 3);
    QCOMPARE(h.siteNames(), deleted ? (QStringList { "Alpha", "zeta (unticked)" }) : before);
    if (!deleted)
        QCOMPARE(h.selection().selectedSite(), h.siteIndex(QStringLiteral("Say \"hi\""))); // list not rebuilt
}

// Removing the only site empties the list and the total, and the guidance changes from the
// harness's <ready> to the prompt to add a website.
void TestEditSite::deletingTheLastSiteRecountsForTheGuidance()
{
    EditingHarness h({}, { { QStringLiteral("Only"), 1 } });
    QCOMPARE(h.guidance(), QStringLiteral("<ready>"));
    h.selectSite(QStringLiteral("Only"));
    h.prompter.answers = { true };
    h.editing().cxDeleteSiteClick();
    QCOMPARE(h.siteNames(), QStringList {});
    QCOMPARE(h.selection().siteTotal(), 0);
    QCOMPARE(h.guidance(), QStringLiteral("Please click \"Add Website\" button to get started"));
}

// Each row gives: whether the extras hold a form page, volatile fields and a typing record; the
// mode stored; what the combo box shows; what the user picks; and what should be saved.
void TestEditSite::wayOfSearchingIsShownAndChanged_data()
{
    QTest::addColumn<bool>("extrasRow"); // the site has facts beyond its request
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("picked"); // what the user picks; a way its facts lack cannot be picked
    QTest::addColumn<QString>("saved");

    QTest::newRow("fresh shown, typing picked") << true << "fresh"
                                                << "fresh"
                                                << "typing"
                                                << "typing";
    QTest::newRow("typing shown, back to the request") << true << "typing"
                                                       << "typing"
                                                       << ""
                                                       << "";
    // A stored typing mode without its facts shows as the request.
    QTest::newRow("a mode its facts lack reads as the request") << false << "typing"
                                                                << ""
                                                                << ""
                                                                << "";
    // Without facts, fresh cannot be picked, so the dialog stays unchanged.
    QTest::newRow("no extras: only the request") << false << ""
                                                 << ""
                                                 << "fresh"
                                                 << "";
}

// The lstReplayWay combo box shows the stored way when the site's facts support it. Only ways
// those facts allow can be picked, and a save changes the way alone.
void TestEditSite::wayOfSearchingIsShownAndChanged()
{
    QFETCH(bool, extrasRow);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, picked);
    QFETCH(QString, saved);
    EditingHarness h({ QStringLiteral("Books") },
        { { QStringLiteral("Alpha"), 2, QStringLiteral("http://a.test/?q=[ZPQ-SEARCH-TERM]&t=1") } });
    SiteRecipe extras;
    // wayFromMode turns the mode text into a Way; modeText below turns it back into text.
    extras.way = SiteRecipe::wayFromMode(stored);
    if (extrasRow) {
        extras.formPage = QStringLiteral("http://a.test/");
        extras.volatileFields = QStringList { QStringLiteral("t") };
        extras.typing = TypingRecord::fromJson(QStringLiteral("{\"page\":\"http://a.test/\",\"fields\":[]}"));
    }
    // The extras row is written only when there are facts or a stored mode, so the last data row
    // starts with no extras table.
    if (extrasRow || !stored.isEmpty())
        SiteExtras(h.db()).write(1, extras);
    h.selection().showFilteredRecords();
    h.selectSite(QStringLiteral("Alpha"));
    h.editing().setShowModal([&](QDialog &dialog) {
        auto *way = dialog.findChild<QComboBox *>(QStringLiteral("lstReplayWay"));
        QVERIFY(way);
        QCOMPARE(way->currentData().toString(), shown);
        // Both other ways need the facts, so they are allowed exactly when the extras row has
        // them.
        QCOMPARE(h.editSite().allowsReplayMode(QStringLiteral("fresh")), extrasRow);
        QCOMPARE(h.editSite().allowsReplayMode(QStringLiteral("typing")), extrasRow);
        if (h.editSite().allowsReplayMode(picked))
            way->setCurrentIndex(way->findData(picked));
        // The dialog counts as changed only when a way that is allowed and differs from the shown
        // one was picked.
        QCOMPARE(h.editSite().tag(), picked != shown && h.editSite().allowsReplayMode(picked) ? 1 : 0);
        dialog.show();
        h.editSite().bOKClick();
    });
    h.editing().cxEditSiteClick();
    QCOMPARE(h.prompter.shown, QStringList());
    const SiteRecipe after = SiteExtras(h.db()).read(1);
    // For the row with typing stored but no facts, the request shown in the dialog does not
    // overwrite the stored mode, so typing remains. Every other row saves what was picked.
    QCOMPARE(SiteRecipe::modeText(after.way),
        saved.isEmpty() && stored == QLatin1String("typing") && !extrasRow ? stored : saved);
    // Only the way changes: the facts it rests on stay.
    QCOMPARE(after.typing, extras.typing);
    QCOMPARE(after.volatileFields, extras.volatileFields);
    // A site that had no extras gains none by a save that changes no way.
    QCOMPARE(h.db().tableExists(QString::fromLatin1(SiteExtras::kTable)), extrasRow || !stored.isEmpty());
}

QTEST_MAIN(TestEditSite)
#include "tst_editsite.moc"
