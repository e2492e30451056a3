#include "app/instancechannel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

// A later copy of Korvalt hands its project file to the copy that owns the program folder. The
// later copy's side blocks, so it runs on a thread of its own while the owner's event loop runs here.
class TestInstanceChannel : public QObject
{
    Q_OBJECT

private:
    static bool handOverFromThread(const QString &folder, const QString &file)
    {
        std::atomic<int> result { -1 };
        QThread *thread
            = QThread::create([&] { result = InstanceChannel::handOver(folder, file, 5000) ? 1 : 0; });
        thread->start();
        // The owner answers from this thread's event loop.
        const bool finished = QTest::qWaitFor([&] { return result != -1; }, 10000);
        thread->wait();
        delete thread;
        return finished && result == 1;
    }

private slots:
    void handsFilesToTheOwner_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << QStringLiteral("/home/user/shop.tdl");
        QTest::newRow("spaces and non-ASCII") << QStringLiteral("/home/user/Recherche März/café list.tdl");
        QTest::newRow("line break in the name") << QStringLiteral("/tmp/a\nOPEN /etc/passwd.tdl");
        QTest::newRow("no file: just raise") << QString();
    }

    void handsFilesToTheOwner()
    {
        QFETCH(QString, file);
        QTemporaryDir folder;
        InstanceChannel owner(folder.path());
        QVERIFY(owner.listen());
        QSignalSpy requests(&owner, &InstanceChannel::activationRequested);

        QVERIFY(handOverFromThread(folder.path(), file));
        QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 5000);
        QCOMPARE(requests.at(0).at(0).toString(), file);
    }

    void foldersDoNotMeet()
    {
        QTemporaryDir first, second;
        QVERIFY(InstanceChannel::serverName(first.path()) != InstanceChannel::serverName(second.path()));
        // The same folder spelt another way is the same owner.
        QCOMPARE(InstanceChannel::serverName(first.path() + QStringLiteral("/")),
            InstanceChannel::serverName(first.path()));

        InstanceChannel owner(first.path());
        QVERIFY(owner.listen());
        QVERIFY(!InstanceChannel::handOver(second.path(), QStringLiteral("/x.tdl"), 500));
    }

    void socketOfACrashedOwnerIsReplaced()
    {
        QTemporaryDir folder;
        {
            InstanceChannel crashed(folder.path());
            QVERIFY(crashed.listen());
        }
        InstanceChannel owner(folder.path());
        QVERIFY(owner.listen());
        QSignalSpy requests(&owner, &InstanceChannel::activationRequested);
        QVERIFY(handOverFromThread(folder.path(), QStringLiteral("/p.tdl")));
        QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 5000);
    }
};

QTEST_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
