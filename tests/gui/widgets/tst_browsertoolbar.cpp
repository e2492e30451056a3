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
    void buttonsFollowTheBoundBrowserOnly();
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
    // Binding sets Back, Forward and Stop from the browser; here the owner allows the click.
    const auto bind = [&](Browser *browser) {
        toolbar.bind(browser);
        clicked->setEnabled(true);
    };
    clicked->setEnabled(true);

    const QList<int> none(4, 0);
    QList<int> once = none;
    once[which] = 1;
    FakeBrowser first, second;
    clicked->click();
    QCOMPARE(callsOf(first), none);
    bind(&first);
    clicked->click();
    QCOMPARE(callsOf(first), once);
    QCOMPARE(callsOf(second), none);
    bind(&second);
    clicked->click();
    QCOMPARE(callsOf(first), once);
    QCOMPARE(callsOf(second), once);
    bind(nullptr);
    clicked->click();
    QCOMPARE(callsOf(first), once);
    QCOMPARE(callsOf(second), once);

    // A browser that goes while bound is let go of.
    auto *gone = new FakeBrowser;
    bind(gone);
    clicked->click();
    QCOMPARE(callsOf(*gone), once);
    delete gone;
    clicked->setEnabled(true);
    clicked->click();
    QCOMPARE(callsOf(first), once);
    QCOMPARE(callsOf(second), once);

    // Every click is signalled, bound or not, and only as the button clicked.
    QCOMPARE(signalled, QStringList(6, signal));
}

void TestBrowserToolbar::buttonsFollowTheBoundBrowserOnly()
{
    BrowserToolbar toolbar(BrowserToolbar::Look::ResultStrip);
    // Back, Forward and Stop as 1 (enabled) or 0.
    const auto shown = [&toolbar] {
        QString s;
        for (const QToolButton *b : { toolbar.backButton(), toolbar.forwardButton(), toolbar.stopButton() })
            s += b->isEnabled() ? u'1' : u'0';
        return s;
    };
    FakeBrowser busy, loaded;
    busy.busy = true;

    toolbar.bind(&busy);
    QCOMPARE(shown(), QStringLiteral("001"));
    emit busy.canGoBackChanged(true);
    QCOMPARE(shown(), QStringLiteral("101"));

    // Another page comes on show: its state at once, whatever the one before had.
    toolbar.bind(&loaded);
    QCOMPARE(shown(), QStringLiteral("000"));
    // The page no longer on show goes on loading: nothing of it reaches the buttons.
    emit busy.busyChanged(false);
    emit busy.busyChanged(true);
    emit busy.canGoForwardChanged(true);
    QCOMPARE(shown(), QStringLiteral("000"));
    emit loaded.busyChanged(true);
    emit loaded.canGoForwardChanged(true);
    QCOMPARE(shown(), QStringLiteral("011"));
    emit loaded.busyChanged(false);
    QCOMPARE(shown(), QStringLiteral("010"));

    toolbar.bind(&busy);
    QCOMPARE(shown(), QStringLiteral("001"));
    toolbar.bind(nullptr);
    QCOMPARE(shown(), QStringLiteral("000"));
    emit busy.busyChanged(true);
    QCOMPARE(shown(), QStringLiteral("000"));

    // A busy browser that goes while bound leaves nothing enabled.
    auto *gone = new FakeBrowser;
    gone->busy = true;
    toolbar.bind(gone);
    QCOMPARE(shown(), QStringLiteral("001"));
    delete gone;
    QCOMPARE(shown(), QStringLiteral("000"));
}

QTEST_MAIN(TestBrowserToolbar)
#include "tst_browsertoolbar.moc"
