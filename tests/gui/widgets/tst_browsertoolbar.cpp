// The toolbar's buttons act on the browser bound to it, and are signalled whether one is bound or not.
#include "fakebrowser.h"
#include "gui/widgets/browsertoolbar.h"

#include <QToolButton>
#include <QtTest>

namespace {

// goBack, goForward, stop and refresh calls, in the order of the buttons.
QList<int> callsOf(const FakeBrowser &browser)
{
    return { browser.backCalls, browser.forwardCalls, browser.stopCalls, browser.refreshCalls };
}

} // namespace

class TestBrowserToolbar : public QObject
{
    Q_OBJECT

private slots:
    void clicksGoToTheBoundBrowser_data();
    void clicksGoToTheBoundBrowser();
};

void TestBrowserToolbar::clicksGoToTheBoundBrowser_data()
{
    QTest::addColumn<int>("which"); // the button's place, as in callsOf
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("signal");
    for (const auto look : { BrowserToolbar::Look::ResultStrip, BrowserToolbar::Look::AddressRow }) {
        const char *lookName = look == BrowserToolbar::Look::ResultStrip ? "strip" : "row";
        QTest::addRow("%s back", lookName) << 0 << "bBack1"
                                           << "back";
        QTest::addRow("%s forward", lookName) << 1 << "bNext1"
                                              << "forward";
        QTest::addRow("%s stop", lookName) << 2 << "bStop1"
                                           << "stop";
        QTest::addRow("%s refresh", lookName) << 3 << "bRefresh1"
                                              << "refresh";
    }
}

void TestBrowserToolbar::clicksGoToTheBoundBrowser()
{
    QFETCH(int, which);
    QFETCH(QString, button);
    QFETCH(QString, signal);
    const bool strip = QByteArray(QTest::currentDataTag()).startsWith("strip");
    BrowserToolbar toolbar(strip ? BrowserToolbar::Look::ResultStrip : BrowserToolbar::Look::AddressRow);
    QStringList signalled;
    connect(&toolbar, &BrowserToolbar::backClicked, this, [&] { signalled << "back"; });
    connect(&toolbar, &BrowserToolbar::forwardClicked, this, [&] { signalled << "forward"; });
    connect(&toolbar, &BrowserToolbar::stopClicked, this, [&] { signalled << "stop"; });
    connect(&toolbar, &BrowserToolbar::refreshClicked, this, [&] { signalled << "refresh"; });
    auto *clicked = toolbar.findChild<QToolButton *>(button);
    QVERIFY(clicked);
    clicked->setEnabled(true);

    const QList<int> none(4, 0);
    QList<int> once = none;
    once[which] = 1;
    FakeBrowser first, second;
    clicked->click();
    QCOMPARE(callsOf(first), none);
    toolbar.bind(&first);
    clicked->click();
    QCOMPARE(callsOf(first), once);
    QCOMPARE(callsOf(second), none);
    toolbar.bind(&second);
    clicked->click();
    QCOMPARE(callsOf(first), once);
    QCOMPARE(callsOf(second), once);
    toolbar.bind(nullptr);
    clicked->click();
    QCOMPARE(callsOf(first), once);
    QCOMPARE(callsOf(second), once);

    // A browser that goes while bound is let go of.
    auto *gone = new FakeBrowser;
    toolbar.bind(gone);
    clicked->click();
    QCOMPARE(callsOf(*gone), once);
    delete gone;
    clicked->click();
    QCOMPARE(callsOf(first), once);
    QCOMPARE(callsOf(second), once);

    // Every click is signalled, bound or not, and only as the button clicked.
    QCOMPARE(signalled, QStringList(6, signal));
}

QTEST_MAIN(TestBrowserToolbar)
#include "tst_browsertoolbar.moc"
