/*
 * Tests the site category dialog as the site-editing command opens it. Each test builds an
 * EditingHarness with its own categories and sites. It then puts in a replacement for the modal
 * run that drives the dialog from inside, and checks what happened once the command returns.
 * Inside, the tests press buttons or call the click handlers, script the prompter's answers, and
 * check the dialog's state, visible panels, names and IDs. Afterwards they check the database, the
 * harness's dirty count and the main window's selection, which the command reloads after the
 * dialog closes.
 */
#include "core/store/database.h"
#include "editingharness.h"
#include "gui/selection/siteselection.h"
#include "gui/sites/categories.h"
#include "gui/sites/siteediting.h"

#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// The category manager and the command that opens it.
class TestCategories : public QObject
{
    Q_OBJECT

private slots:
    void statesFollowSelectionAndPanels();
    void keyboard();
    void namesAreStoredAsTyped_data();
    void namesAreStoredAsTyped();
    void newCategoryShowsAtTheEndUntilReopened();
    void deleteAsksAndNoChangesNothing();
    void refusedSavesAndDeletesKeepTheDialogAsItWas_data();
    void refusedSavesAndDeletesKeepTheDialogAsItWas();
    void ticksComeBackAfterTheDialog();
    void sitesOfADeletedCategoryAreHiddenButCounted();
};

namespace {

using State = TfrmCategories::State;

const QString kCancelQuestion = QStringLiteral("Are you sure you want to cancel any changes?");

// What the user sees: the state's panels and buttons.
QString looks(TfrmCategories &d)
{
    QStringList parts;
    const auto visible = [&d](const char *name) {
        return d.findChild<QWidget *>(QString::fromLatin1(name))->isVisibleTo(&d);
    };
    if (visible("panNew"))
        parts << QStringLiteral("editing[%1]")
                     .arg(d.findChild<QLineEdit *>(QStringLiteral("txtCategory"))->text());
    if (visible("panEditDelete")) {
        QStringList buttons;
        for (const char *b : { "cxEdit", "cxAddNew", "cxDelete", "cxFinish" }) {
            if (visible(b))
                buttons << QString::fromLatin1(b);
        }
        parts << buttons.join(QLatin1Char(','));
    }
    if (!d.findChild<QListWidget *>(QStringLiteral("lstCategories"))->isEnabled())
        parts << QStringLiteral("list disabled");
    return parts.join(QLatin1Char(' '));
}

QPushButton *button(TfrmCategories &d, const char *name)
{
    return d.findChild<QPushButton *>(QString::fromLatin1(name));
}

QLineEdit *nameBox(TfrmCategories &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("txtCategory"));
}

QString categoryName(EditingHarness &h, const QString &id)
{
    return h.value(QStringLiteral("SELECT Category FROM categories WHERE ID = ?1"), { id.toLongLong() });
}

} // namespace

void TestCategories::statesFollowSelectionAndPanels()
{
    EditingHarness h({ QStringLiteral("books"), QStringLiteral("Auctions") }, {});
    TfrmCategories &d = h.categories();
    int opened = 0;
    // The replacement runs in place of the modal loop, so every check inside happens while the
    // dialog is open, and the command only returns after the lambda does.
    h.editing().setShowModal([&](QDialog &dialog) {
        ++opened;
        QCOMPARE(&dialog, static_cast<QDialog *>(&d));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Site Category Management"));
        QCOMPARE(dialog.size(), QSize(441, 618));
        dialog.show();
        // The dialog sorts names without regard to case, so "books" comes between "Auctions" and
        // "General". The IDs are listed in that same order.
        QCOMPARE(d.categoryNames(), (QStringList { "Auctions", "books", "General" }));
        QCOMPARE(d.categoryIds(), (QStringList { "3", "2", "1" }));
        QCOMPARE(d.state(), State::Browsing);
        QCOMPARE(looks(d), QStringLiteral("cxAddNew,cxFinish"));

        d.selectRow(1);
        QCOMPARE(d.state(), State::Selected);
        QCOMPARE(looks(d), QStringLiteral("cxEdit,cxAddNew,cxDelete"));

        button(d, "cxAddNew")->click();
        QCOMPARE(d.state(), State::Adding);
        QCOMPARE(looks(d), QStringLiteral("editing[] list disabled"));

        // Cancel always asks first. A "no" keeps the dialog adding, and a "yes" goes back to the
        // selection that was current before.
        h.prompter.answers = { false };
        button(d, "cxCancel")->click();
        QCOMPARE(h.prompter.shown, QStringList { kCancelQuestion });
        QCOMPARE(d.state(), State::Adding);
        h.prompter.answers = { true };
        button(d, "cxCancel")->click();
        QCOMPARE(looks(d), QStringLiteral("cxEdit,cxAddNew,cxDelete")); // back, selection kept

        button(d, "cxEdit")->click();
        QCOMPARE(d.state(), State::Renaming);
        QCOMPARE(looks(d), QStringLiteral("editing[books] list disabled"));
        h.prompter.answers = { true };
        d.cxCancelClick();

        // A double click on an entry is Edit too.
        auto *list = d.findChild<QListWidget *>(QStringLiteral("lstCategories"));
        const QRect rect = list->visualItemRect(list->item(2));
        // A single click makes row 2 current before the double click, so Edit opens on General.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(looks(d), QStringLiteral("editing[General] list disabled"));
        h.prompter.answers = { true };
        d.cxCancelClick();

        d.selectRow(-1);
        QCOMPARE(looks(d), QStringLiteral("cxAddNew,cxFinish"));
        // With no row selected, Edit and Delete return without asking or changing state.
        d.cxEditClick(); // nothing selected: nothing happens
        d.cxDeleteClick();
        QCOMPARE(looks(d), QStringLiteral("cxAddNew,cxFinish"));

        // Leave with a category selected, through the close box.
        d.selectRow(0);
        dialog.close();
        QVERIFY(!dialog.isVisible());
    });
    h.editing().dxSiteCategoryManagementClick();
    // Four cancels were confirmed and nothing was saved, so the prompts were those questions only
    // and nothing was marked dirty.
    QCOMPARE(h.prompter.shown.size(), 4); // the cancel questions only
    QCOMPARE(h.dirty, 0);

    // Opening again starts from the list with nothing selected, whatever was left before.
    h.editing().setShowModal([&](QDialog &dialog) {
        ++opened;
        dialog.show();
        QCOMPARE(d.state(), State::Browsing);
        QCOMPARE(looks(d), QStringLiteral("cxAddNew,cxFinish"));
        button(d, "cxFinish")->click();
        QVERIFY(!dialog.isVisible());
    });
    h.editing().dxSiteCategoryManagementClick();
    QCOMPARE(opened, 2);
}

void TestCategories::keyboard()
{
    EditingHarness h({}, {});
    TfrmCategories &d = h.categories();
    h.editing().setShowModal([&](QDialog &dialog) {
        dialog.show();
        button(d, "cxAddNew")->click();
        QTest::keyClicks(nameBox(d), QStringLiteral("Typed"));
        // Esc while adding is Cancel, with its question.
        h.prompter.answers = { false };
        // Esc in the name box goes through Cancel's question. The "no" answer keeps both the state
        // and the dialog.
        QTest::keyClick(nameBox(d), Qt::Key_Escape);
        QCOMPARE(h.prompter.shown, QStringList { kCancelQuestion });
        QCOMPARE(d.state(), State::Adding);
        QVERIFY(dialog.isVisible());
        // Enter in the name box is Save.
        QTest::keyClick(nameBox(d), Qt::Key_Return);
        // The saved name is added at the end of the list, not sorted into place.
        QCOMPARE(d.categoryNames(), (QStringList { "General", "Typed" }));
        QCOMPARE(d.state(), State::Browsing);
        QVERIFY(dialog.isVisible());
        // In the list, Esc closes the dialog without a question.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    });
    h.editing().dxSiteCategoryManagementClick();
    // The only prompt was the declined cancel, and the single save made the project dirty once.
    QCOMPARE(h.prompter.shown.size(), 1);
    QCOMPARE(h.dirty, 1);
}

void TestCategories::namesAreStoredAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("double quotes") << QStringLiteral("Say \"hi\"") << QStringLiteral("Say \"hi\"");
    QTest::newRow("apostrophe, ampersand, markup")
        << QStringLiteral("O'Brien & <b>Co</b>") << QStringLiteral("O'Brien & <b>Co</b>");
    QTest::newRow("column name ID") << QStringLiteral("ID") << QStringLiteral("ID");
    QTest::newRow("column name Category") << QStringLiteral("Category") << QStringLiteral("Category");
    QTest::newRow("column name of sites") << QStringLiteral("site_url") << QStringLiteral("site_url");
    // Blank-only names are kept as they are and only an empty name is refused, as the refusal test
    // shows.
    QTest::newRow("blanks only are accepted") << QStringLiteral("   ") << QStringLiteral("   ");
    // The name box takes at most 255 characters, so the last 45 keystrokes are dropped.
    QTest::newRow("typing stops at 255") << QString(300, QLatin1Char('c')) << QString(255, QLatin1Char('c'));
}

void TestCategories::namesAreStoredAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    EditingHarness h({ QStringLiteral("Books") }, {});
    TfrmCategories &d = h.categories();
    h.editing().setShowModal([&](QDialog &dialog) {
        dialog.show();
        // Add: the new entry carries the ID the insert gave it.
        d.cxAddNewClick();
        QTest::keyClicks(nameBox(d), typed);
        d.cxSaveClick();
        QCOMPARE(d.state(), State::Browsing);
        QCOMPARE(d.categoryNames().last(), stored);
        const QString newId = d.categoryIds().last();
        // The new entry's ID must be the one the insert produced, which is the highest ID in the
        // table.
        QCOMPARE(newId, h.value(QStringLiteral("SELECT MAX(ID) FROM categories")));
        QCOMPARE(categoryName(h, newId), stored);

        // Rename an existing one to the same text.
        d.selectRow(d.categoryNames().indexOf(QStringLiteral("Books")));
        d.cxEditClick();
        nameBox(d)->clear();
        QTest::keyClicks(nameBox(d), typed);
        d.cxSaveClick();
        // Books was created with ID 2. After the rename, the typed text is stored twice: in the
        // new category and in Books.
        QCOMPARE(categoryName(h, QStringLiteral("2")), stored);
        QCOMPARE(d.categoryNames().count(stored), 2);
        QCOMPARE(d.categoryIds().size(), d.categoryNames().size());

        // Delete the added one; the question names it.
        d.selectRow(d.categoryIds().indexOf(newId));
        h.prompter.answers = { true };
        d.cxDeleteClick();
        // The question quotes the name exactly as stored, with no escaping, even when it holds
        // quotes or markup.
        QCOMPARE(h.prompter.shown,
            QStringList { QStringLiteral("Are you sure that you want to delete \"") + stored
                + QStringLiteral("\" category?") });
        QCOMPARE(categoryName(h, newId), QStringLiteral("<none>"));
        QVERIFY(!d.categoryIds().contains(newId));
        QCOMPARE(d.state(), State::Browsing);
        d.cxFinishClick();
    });
    h.editing().dxSiteCategoryManagementClick();
    // One add, one rename and one delete, each marking the project dirty once.
    QCOMPARE(h.dirty, 3);
    QCOMPARE(h.value(QStringLiteral("SELECT COUNT(*) FROM categories")), QStringLiteral("2"));
    // Only the renamed Books is still there. The main window was reloaded after the dialog and
    // shows it once.
    QCOMPARE(h.selection().categoryNames().count(stored), 1); // the renamed one, in the main window
}

void TestCategories::newCategoryShowsAtTheEndUntilReopened()
{
    EditingHarness h({ QStringLiteral("Books") }, {});
    TfrmCategories &d = h.categories();
    h.editing().setShowModal([&](QDialog &) {
        d.cxAddNewClick();
        QTest::keyClicks(nameBox(d), QStringLiteral("Aardvark"));
        d.cxSaveClick();
        // While the dialog is open, a new category goes to the end. Only a reload sorts it.
        QCOMPARE(d.categoryNames(), (QStringList { "Books", "General", "Aardvark" }));
        // A rename stays in place too.
        d.selectRow(0);
        d.cxEditClick();
        nameBox(d)->clear();
        QTest::keyClicks(nameBox(d), QStringLiteral("Zoo"));
        d.cxSaveClick();
        QCOMPARE(d.categoryNames(), (QStringList { "Zoo", "General", "Aardvark" }));
    });
    h.editing().dxSiteCategoryManagementClick();
    // The main window reloads after the dialog, so its names come back sorted.
    QCOMPARE(h.selection().categoryNames(), (QStringList { "Aardvark", "General", "Zoo" }));

    h.editing().setShowModal([&](QDialog &) {
        // Reopening the dialog reloads it sorted as well.
        QCOMPARE(d.categoryNames(), (QStringList { "Aardvark", "General", "Zoo" }));
    });
    h.editing().dxSiteCategoryManagementClick();
}

void TestCategories::deleteAsksAndNoChangesNothing()
{
    EditingHarness h({ QStringLiteral("Books") }, {});
    TfrmCategories &d = h.categories();
    h.editing().setShowModal([&](QDialog &) {
        d.selectRow(0);
        // Answering "no" leaves the list, the selection and the dirty count as they were.
        h.prompter.answers = { false };
        d.cxDeleteClick();
        QCOMPARE(
            h.prompter.shown, QStringList { "Are you sure that you want to delete \"Books\" category?" });
        QCOMPARE(d.categoryNames(), (QStringList { "Books", "General" }));
        QCOMPARE(d.state(), State::Selected);
        QCOMPARE(h.dirty, 0);

        h.prompter.answers = { true };
        d.cxDeleteClick();
        QCOMPARE(d.categoryNames(), QStringList { "General" });
        // After the delete only General is left, the selection is cleared, and the project is
        // dirty once.
        QCOMPARE(d.categoryIds(), QStringList { "1" });
        QCOMPARE(d.state(), State::Browsing);
        QCOMPARE(looks(d), QStringLiteral("cxAddNew,cxFinish"));
        QCOMPARE(h.dirty, 1);
    });
    h.editing().dxSiteCategoryManagementClick();
    QCOMPARE(h.value(QStringLiteral("SELECT COUNT(*) FROM categories WHERE ID = 2")), QStringLiteral("0"));
}

// Each row gives the action and the text typed. trigger names the statement the test makes the
// database refuse, or is empty, and then the refusal comes from the blank-name check. message is
// the warning expected, and state the dialog's state after it.
void TestCategories::refusedSavesAndDeletesKeepTheDialogAsItWas_data()
{
    QTest::addColumn<QString>("action"); // add, rename or delete
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("trigger"); // the statement the database refuses; empty for none
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("state");

    const QString refused
        = QStringLiteral("Error writing to Database - please contact tech support.\r\nrefused by test");
    QTest::newRow("add with an empty name") << "add"
                                            << ""
                                            << ""
                                            << "Category Name cannot be blank!" << int(State::Adding);
    QTest::newRow("rename to an empty name") << "rename"
                                             << ""
                                             << ""
                                             << "Category Name cannot be blank!" << int(State::Renaming);
    QTest::newRow("insert refused") << "add"
                                    << "New"
                                    << "INSERT" << refused << int(State::Adding);
    QTest::newRow("update refused") << "rename"
                                    << "New"
                                    << "UPDATE" << refused << int(State::Renaming);
    QTest::newRow("delete refused") << "delete"
                                    << ""
                                    << "DELETE" << refused << int(State::Selected);
}

void TestCategories::refusedSavesAndDeletesKeepTheDialogAsItWas()
{
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(QString, trigger);
    QFETCH(QString, message);
    QFETCH(int, state);
    EditingHarness h({ QStringLiteral("Books") }, {});
    // A BEFORE trigger calling RAISE(ABORT) makes SQLite fail that statement with the given
    // message, which the dialog adds to its warning.
    if (!trigger.isEmpty()) {
        h.db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON categories BEGIN "
                                      "SELECT RAISE(ABORT, 'refused by test'); END")
                           .arg(trigger));
    }
    TfrmCategories &d = h.categories();
    h.editing().setShowModal([&](QDialog &) {
        // Row 0 is Books (ID 2), which sorts before General, so rename and delete act on Books.
        d.selectRow(0);
        if (action == QLatin1String("add"))
            d.cxAddNewClick();
        else if (action == QLatin1String("rename"))
            d.cxEditClick();
        if (action == QLatin1String("delete")) {
            h.prompter.answers = { true };
            d.cxDeleteClick();
            // A delete first asks for confirmation. Removing that question leaves only the warning
            // for the common check below.
            h.prompter.shown.removeFirst(); // the question
        } else {
            nameBox(d)->clear();
            QTest::keyClicks(nameBox(d), typed);
            d.cxSaveClick();
            // After a refused save, the name box still holds what was typed, so the user can
            // correct it.
            QCOMPARE(nameBox(d)->text(), typed);
        }
        QCOMPARE(h.prompter.shown, QStringList { message });
        QCOMPARE(h.prompter.kinds.last(), QStringLiteral("warning"));
        // A refusal keeps the state, the list and the IDs as they were before the action.
        QCOMPARE(int(d.state()), state);
        QCOMPARE(d.categoryNames(), (QStringList { "Books", "General" }));
        QCOMPARE(d.categoryIds(), (QStringList { "2", "1" }));
    });
    h.editing().dxSiteCategoryManagementClick();
    QCOMPARE(h.dirty, 0);
    // The table is unchanged (1:General, 2:Books), and nothing was marked dirty.
    QCOMPARE(h.value(QStringLiteral("SELECT group_concat(ID || ':' || Category, ',') FROM categories")),
        QStringLiteral("1:General,2:Books"));
}

void TestCategories::ticksComeBackAfterTheDialog()
{
    // With General as 1, Books is 2, Auctions 3 and Music 4. Each site gives its name and its
    // category's ID.
    EditingHarness h({ QStringLiteral("Books"), QStringLiteral("Auctions"), QStringLiteral("Music") },
        { { QStringLiteral("g1"), 1 }, { QStringLiteral("b1"), 2 }, { QStringLiteral("b2"), 2 },
            { QStringLiteral("a1"), 3 }, { QStringLiteral("m1"), 4 } });
    h.userTicksCategory(QStringLiteral("Auctions"), false);
    h.userTicksSite(QStringLiteral("b1"), false); // not yet harvested by a refresh
    // Auctions is unticked, so a1 is hidden. b1 is listed with its own untick.
    QCOMPARE(h.siteNames(), (QStringList { "b1 (unticked)", "b2", "g1", "m1" }));
    TfrmCategories &d = h.categories();
    h.editing().setShowModal([&](QDialog &) {
        d.cxAddNewClick();
        QTest::keyClicks(nameBox(d), QStringLiteral("Zebra"));
        d.cxSaveClick();
        d.selectRow(d.categoryNames().indexOf(QStringLiteral("Books")));
        d.cxEditClick();
        nameBox(d)->clear();
        QTest::keyClicks(nameBox(d), QStringLiteral("Books and more"));
        d.cxSaveClick();
        d.cxFinishClick();
    });
    h.editing().dxSiteCategoryManagementClick();

    QCOMPARE(h.selection().categoryNames(),
        (QStringList { "Auctions", "Books and more", "General", "Music", "Zebra" }));
    // The ticked IDs follow the sorted list: Books and more (2), General (1) and Music (4).
    // Auctions stays unticked, and the new Zebra is not ticked.
    QCOMPARE(h.selection().tickedCategoryIds(), (QStringList { "2", "1", "4" }));
    // b1's untick has not been harvested by a refresh, yet it is still there after the reload that
    // follows the dialog.
    QCOMPARE(h.siteNames(), (QStringList { "b1 (unticked)", "b2", "g1", "m1" }));
    QCOMPARE(h.guidance(), QStringLiteral("<ready>"));
    // The reload leaves no site selected.
    QCOMPARE(h.selection().selectedSite(), -1);
}

void TestCategories::sitesOfADeletedCategoryAreHiddenButCounted()
{
    EditingHarness h({ QStringLiteral("Books") },
        { { QStringLiteral("b1"), 2 }, { QStringLiteral("b2"), 2 }, { QStringLiteral("g1"), 1 } });
    QCOMPARE(h.siteNames(), (QStringList { "b1", "b2", "g1" }));
    TfrmCategories &d = h.categories();
    h.editing().setShowModal([&](QDialog &) {
        d.selectRow(d.categoryNames().indexOf(QStringLiteral("Books")));
        h.prompter.answers = { true };
        d.cxDeleteClick();
    });
    h.editing().dxSiteCategoryManagementClick();
    QCOMPARE(h.selection().categoryNames(), QStringList { "General" });
    // b1 and b2 have no category now, so they are no longer listed.
    QCOMPARE(h.siteNames(), QStringList { "g1" });
    QCOMPARE(h.value(QStringLiteral("SELECT COUNT(*) FROM sites")), QStringLiteral("3"));
    // Both the stored total and a fresh count include the two hidden sites, so they are 3 and not
    // 1.
    QCOMPARE(h.selection().siteTotal(), 3);
    QCOMPARE(h.selection().countRecords(), 3);

    // With only such sites left unlisted, the guidance asks to select sites, not to add one.
    h.userTicksCategory(QStringLiteral("General"), false);
    QCOMPARE(h.guidance(), QStringLiteral("Please Select Site(s) to Search"));
}

QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
