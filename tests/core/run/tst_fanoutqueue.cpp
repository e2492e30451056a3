// Which site of a search starts next, by the queue alone: no window, no browser.
#include "core/run/fanoutqueue.h"

#include <QtTest>

class TestFanOutQueue final : public QObject
{
    Q_OBJECT

private slots:
    void turns_data();
    void turns();
    void countsFollowTheTurns();
};

void TestFanOutQueue::turns_data()
{
    QTest::addColumn<int>("overall");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<QStringList>("hosts"); // site i on hosts[i], queued in that order
    // n: start the next site (its key is noted, -1 for none); e3: the turn of site 3 ends;
    // s3: site 3 starts by hand; x3: site 3 leaves the run; h / r: hold / release; f3: the turn of
    // site 3 ends and it waits again, first in line (it goes on another way); a3: the answer of site
    // 3 has begun to arrive (the engine works on it); w2: at most two answers worked on at once.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("started"); // the keys noted by n, in order

    const QStringList fourHosts { "a:80", "b:80", "c:80", "d:80" };
    QTest::newRow("in list order, within the overall limit")
        << 2 << 2 << fourHosts << "n n n e0 n n e1 e2 n n"
        << "0 1 -1 2 -1 3 -1";
    QTest::newRow("a full host is passed over, not waited for")
        << 6 << 1 << QStringList { "a:80", "a:80", "b:80", "a:80" } << "n n n e0 n n"
        << "0 2 -1 1 -1";
    QTest::newRow("the port tells hosts apart")
        << 6 << 1 << QStringList { "a:80", "a:8080", "a:80" } << "n n n"
        << "0 1 -1";
    QTest::newRow("held: nothing starts until released") << 6 << 2 << fourHosts << "n h n n r n"
                                                         << "0 -1 -1 1";
    QTest::newRow("a site started by hand goes ahead of the queue and the limits")
        << 1 << 1 << fourHosts << "n s3 n e0 n e3 n"
        << "0 -1 -1 1";
    QTest::newRow("a site that leaves the run frees its turn or its place")
        << 1 << 1 << fourHosts << "x0 n x1 n e2 n"
        << "1 2 3";
    QTest::newRow("limits below one count as one") << 0 << -3 << fourHosts << "n n"
                                                   << "0 -1";
    QTest::newRow("the end of a turn not under way changes nothing") << 1 << 1 << fourHosts << "n e3 n e0 n"
                                                                     << "0 -1 1";
    QTest::newRow("a site going on another way waits ahead of the others")
        << 1 << 1 << fourHosts << "n f0 n e0 n"
        << "0 0 1";
    QTest::newRow("ahead, but within the limits")
        << 2 << 1 << QStringList { "a:80", "a:80", "b:80", "a:80" } << "n n f2 s1 n e0 n e1 n"
        << "0 2 -1 2 3";
    const QStringList sixHosts { "a:80", "b:80", "c:80", "d:80", "e:80", "f:80" };
    QTest::newRow("answers being worked on pace the run, answers awaited do not")
        << 6 << 2 << sixHosts << "w2 n n n a0 n a1 n e0 n a2 x1 n"
        << "0 1 2 3 -1 4 5";
    QTest::newRow("an answer of a site not under way counts for nothing")
        << 6 << 2 << sixHosts << "w1 a3 n a0 n e0 n f1 a1 n"
        << "0 -1 1 1";
    QTest::newRow("nothing queued") << 6 << 2 << QStringList() << "n h r n"
                                    << "-1 -1";
}

void TestFanOutQueue::turns()
{
    QFETCH(int, overall);
    QFETCH(int, perHost);
    QFETCH(QStringList, hosts);
    QFETCH(QString, script);
    QFETCH(QString, started);

    FanOutQueue queue;
    queue.setLimits(overall, perHost);
    for (int key = 0; key < hosts.size(); ++key)
        queue.enqueue(key, hosts.at(key));
    QStringList noted;
    for (const QString &op : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int key = op.mid(1).toInt();
        switch (op.at(0).toLatin1()) {
        case 'n': {
            const int next = queue.next();
            noted << QString::number(next);
            if (next >= 0)
                queue.start(next);
            break;
        }
        case 'e':
            queue.end(key);
            break;
        case 's':
            queue.start(key);
            break;
        case 'x':
            queue.remove(key);
            break;
        case 'f':
            queue.end(key);
            queue.enqueueFirst(key, hosts.at(key));
            break;
        case 'a':
            queue.answered(key);
            break;
        case 'w':
            queue.setWorkLimit(key);
            break;
        case 'h':
            queue.hold();
            break;
        case 'r':
            queue.release();
            break;
        default:
            QFAIL(qPrintable(op));
        }
        // Never more under way than the limits, but for sites started by hand.
        if (!script.contains(QLatin1Char('s')))
            QVERIFY(queue.runningCount() <= qMax(1, overall));
    }
    QCOMPARE(noted.join(QLatin1Char(' ')), started);
}

void TestFanOutQueue::countsFollowTheTurns()
{
    FanOutQueue queue;
    queue.setLimits(3, 2);
    queue.enqueue(10, QStringLiteral("a:80"));
    queue.enqueue(11, QStringLiteral("a:80"));
    queue.enqueue(12, QStringLiteral("b:443"));
    queue.enqueue(10, QStringLiteral("z:1")); // queued once, on its first host
    QCOMPARE(queue.waitingCount(), 3);
    QCOMPARE(queue.host(10), QStringLiteral("a:80"));
    queue.start(queue.next());
    queue.start(queue.next());
    QCOMPARE(queue.runningCount(QStringLiteral("a:80")), 2);
    QCOMPARE(queue.runningCount(), 2);
    QVERIFY(queue.isRunning(11));
    QVERIFY(queue.isWaiting(12));
    QVERIFY(queue.end(11));
    QVERIFY(!queue.end(11));
    QCOMPARE(queue.runningCount(QStringLiteral("a:80")), 1);
    queue.hold();
    QVERIFY(queue.release());
    QVERIFY(!queue.release());
    queue.clear();
    QCOMPARE(queue.waitingCount(), 0);
    QCOMPARE(queue.runningCount(), 0);
    QVERIFY(queue.host(10).isEmpty());
    QCOMPARE(queue.maxLoads(), 3); // the limits outlive a run
}

QTEST_APPLESS_MAIN(TestFanOutQueue)
#include "tst_fanoutqueue.moc"
