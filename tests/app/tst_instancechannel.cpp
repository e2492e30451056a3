#include "app/instancechannel.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A user the tests run a process as when they run as root; owns nothing of the test's.
constexpr uid_t kOtherUser = 65534;

// A folder made for a case: kind "private" (0700), "open" (0755), "link" (a link to a private
// folder beside it, path + "-target"), "foreign" (0700, owned by another user: root only),
// anything else leaves it missing.
bool makeFolder(const QString &path, const QString &kind)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("private") || kind == QLatin1String("foreign"))
        return ::mkdir(native, 0700) == 0
            && (kind == QLatin1String("private") || ::chown(native, kOtherUser, kOtherUser) == 0);
    if (kind == QLatin1String("open"))
        return ::mkdir(native, 0700) == 0 && ::chmod(native, 0755) == 0;
    if (kind == QLatin1String("link")) {
        const QByteArray target = native + "-target";
        return ::mkdir(target, 0700) == 0 && ::symlink(target, native) == 0;
    }
    return true;
}

// The folder a refused one of that kind would lead the socket into, when there is one to look at.
QString refusedPlace(const QString &path, const QString &kind)
{
    if (kind == QLatin1String("open") || kind == QLatin1String("foreign"))
        return path;
    if (kind == QLatin1String("link"))
        return path + QStringLiteral("-target");
    return QString();
}

sockaddr_un socketAddress(const QString &name)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(name);
    qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
    return address;
}

// Every byte that arrives on fd until the other end closes it or fd has been silent for 3 s.
ssize_t drain(int fd)
{
    char buffer[256];
    ssize_t total = 0;
    pollfd waiting = { fd, POLLIN, 0 };
    while (::poll(&waiting, 1, 3000) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

void becomeOtherUser()
{
    if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0
        || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
        ::_exit(100);
}

// The exit code of a forked child, running this thread's event loop meanwhile; -1 when it did not
// end in time.
int waitForChild(pid_t child)
{
    int status = 0;
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 15000);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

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

    QString tempSocketFolder() const
    {
        return QDir::tempPath() + QStringLiteral("/korvalt-") + QString::number(::geteuid());
    }

    // The tests' own runtime and temporary folders, never the user's.
    QTemporaryDir m_env;
    QString m_runtime;

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        // Others may pass through (not list) it, so that a process of another user can reach a
        // socket a test opens to it on purpose.
        QVERIFY(::chmod(QFile::encodeName(m_env.path()), 0711) == 0);
        m_runtime = m_env.filePath(QStringLiteral("run"));
        QVERIFY(makeFolder(m_runtime, QStringLiteral("private")));
        QVERIFY(QDir().mkpath(m_env.filePath(QStringLiteral("tmp"))));
    }

    void init()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        qputenv("TMPDIR", QFile::encodeName(m_env.filePath(QStringLiteral("tmp"))));
    }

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

    // The socket goes into the first folder that is the user's alone; a folder another user made
    // first, a link or an open folder is passed over and gets nothing.
    void socketOnlyInAPrivateFolder_data()
    {
        QTest::addColumn<QString>("runtime"); // "unset": no XDG_RUNTIME_DIR
        QTest::addColumn<QString>("temporary"); // korvalt-<uid> in the temporary folder
        QTest::addColumn<bool>("programPrivate");
        QTest::addColumn<QString>("expected"); // "runtime", "temporary", "program" or "none"

        QTest::newRow("the session's runtime folder")
            << QStringLiteral("private") << QStringLiteral("missing") << true << QStringLiteral("runtime");
        QTest::newRow("no runtime folder: one of our own is made in the temporary folder")
            << QStringLiteral("unset") << QStringLiteral("missing") << true << QStringLiteral("temporary");
        QTest::newRow("runtime folder open to others")
            << QStringLiteral("open") << QStringLiteral("missing") << true << QStringLiteral("temporary");
        QTest::newRow("runtime folder is a link")
            << QStringLiteral("link") << QStringLiteral("missing") << true << QStringLiteral("temporary");
        QTest::newRow("temporary one made first by another user")
            << QStringLiteral("unset") << QStringLiteral("foreign") << true << QStringLiteral("program");
        QTest::newRow("temporary one is a link")
            << QStringLiteral("unset") << QStringLiteral("link") << true << QStringLiteral("program");
        QTest::newRow("temporary one open to others")
            << QStringLiteral("unset") << QStringLiteral("open") << true << QStringLiteral("program");
        QTest::newRow("nothing private: no hand-over")
            << QStringLiteral("unset") << QStringLiteral("open") << false << QStringLiteral("none");
    }

    void socketOnlyInAPrivateFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, temporary);
        QFETCH(bool, programPrivate);
        QFETCH(QString, expected);
        if ((runtime == QLatin1String("foreign") || temporary == QLatin1String("foreign"))
            && ::geteuid() != 0)
            QSKIP("only root can make a folder owned by another user");

        QTemporaryDir caseDir(m_env.filePath(QStringLiteral("case-XXXXXX")));
        QVERIFY(caseDir.isValid());
        const QString runtimeDir = caseDir.filePath(QStringLiteral("run"));
        if (runtime == QLatin1String("unset"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
        QVERIFY(makeFolder(runtimeDir, runtime));
        QVERIFY(QDir().mkpath(caseDir.filePath(QStringLiteral("tmp"))));
        qputenv("TMPDIR", QFile::encodeName(caseDir.filePath(QStringLiteral("tmp"))));
        QVERIFY(makeFolder(tempSocketFolder(), temporary));
        const QString program = caseDir.filePath(QStringLiteral("program"));
        QVERIFY(makeFolder(program, programPrivate ? QStringLiteral("private") : QStringLiteral("open")));

        InstanceChannel owner(program);
        QSignalSpy requests(&owner, &InstanceChannel::activationRequested);
        const QString name = InstanceChannel::serverName(program);
        if (expected == QLatin1String("none")) {
            QVERIFY(name.isEmpty());
            QVERIFY(!owner.listen());
            QVERIFY2(owner.errorString().contains(tempSocketFolder()), qPrintable(owner.errorString()));
            QString why;
            QVERIFY(!InstanceChannel::handOver(program, QStringLiteral("/home/user/p.tdl"), 500, &why));
            QVERIFY(!why.isEmpty());
        } else {
            const QString place = expected == QLatin1String("runtime") ? runtimeDir
                : expected == QLatin1String("temporary")               ? tempSocketFolder()
                                                                       : program;
            QCOMPARE(QFileInfo(name).path(), place);
            QVERIFY(owner.listen());
            QVERIFY(QFileInfo::exists(name));
            struct stat st = {};
            QVERIFY(::lstat(QFile::encodeName(place), &st) == 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QVERIFY(handOverFromThread(program, QStringLiteral("/home/user/p.tdl")));
            QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 5000);
        }
        for (const QString &refused : { refusedPlace(runtimeDir, runtime),
                 refusedPlace(tempSocketFolder(), temporary), programPrivate ? QString() : program }) {
            if (!refused.isEmpty())
                QVERIFY2(QDir(refused).isEmpty(
                             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                    qPrintable(refused));
        }
    }

    // Should a socket ever be reached by another user's process, the later copy says nothing to
    // it: the path of the user's project is not for anyone else.
    void handOverSendsNothingToAnotherUsersListener()
    {
        if (::geteuid() != 0)
            QSKIP("only root can run a listener as another user");
        QTemporaryDir program;
        const QString name = InstanceChannel::serverName(program.path());
        QVERIFY(!name.isEmpty());
        const sockaddr_un address = socketAddress(name);
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Made where the owner's socket would be, then listening as the other user: the kernel
            // records the listener's user when it starts to listen.
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                ::_exit(101);
            becomeOtherUser();
            if (::listen(server, 1) != 0 || ::write(ready[1], "r", 1) != 1)
                ::_exit(102);
            pollfd waiting = { server, POLLIN, 0 };
            if (::poll(&waiting, 1, 10000) != 1)
                ::_exit(103);
            const int connection = ::accept(server, nullptr, nullptr);
            ::_exit(connection >= 0 && drain(connection) == 0 ? 0 : 1);
        }
        ::close(ready[1]);
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);

        QString why;
        QVERIFY(
            !InstanceChannel::handOver(program.path(), QStringLiteral("/home/user/secret.tdl"), 3000, &why));
        QVERIFY2(why.contains(QStringLiteral("another user")), qPrintable(why));
        QCOMPARE(waitForChild(child), 0); // it received nothing
    }

    // The owner hears no request of another user's process, even when one reaches its socket.
    void ownerDropsAnotherUsersRequest()
    {
        if (::geteuid() != 0)
            QSKIP("only root can connect as another user");
        const QString runtime = m_env.filePath(QStringLiteral("run-opened"));
        QVERIFY(makeFolder(runtime, QStringLiteral("private")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QTemporaryDir program;
        InstanceChannel owner(program.path());
        QVERIFY(owner.listen());
        QSignalSpy requests(&owner, &InstanceChannel::activationRequested);
        const QString name = InstanceChannel::serverName(program.path());
        // A mistake that lets others in.
        QVERIFY(::chmod(QFile::encodeName(runtime), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(name), 0777) == 0);

        const sockaddr_un address = socketAddress(name);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            becomeOtherUser();
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                ::_exit(101);
            const char request[] = "OPEN /home/other/trap.tdl\n";
            if (::write(socket, request, sizeof request - 1) != ssize_t(sizeof request - 1))
                ::_exit(102);
            ::_exit(drain(socket) == 0 ? 0 : 1);
        }
        QCOMPARE(waitForChild(child), 0); // no receipt
        QVERIFY(!QTest::qWaitFor([&] { return requests.count() > 0; }, 300));

        // The owner's own user is still heard, once the folder is closed again.
        QVERIFY(::chmod(QFile::encodeName(runtime), 0700) == 0);
        QVERIFY(handOverFromThread(program.path(), QStringLiteral("/home/user/p.tdl")));
        QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 5000);
    }

    // A client that connects and then says nothing, or never finishes its line, or sends far more
    // than a path, is closed; hand-overs meanwhile are answered.
    void unfinishedRequestsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("silent") << QByteArray() << 300;
        QTest::newRow("half a line") << QByteArrayLiteral("OPEN /home/user/sh") << 300;
        // Closed at once, long before the deadline.
        QTest::newRow("no end of line in sight") << QByteArray(20000, 'a') << 60000;
        QTest::newRow("a line longer than any path")
            << QByteArray("OPEN /" + QByteArray(20000, 'a') + "\n") << 60000;
    }

    void unfinishedRequestsAreClosed()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, timeoutMs);
        QTemporaryDir program;
        InstanceChannel owner(program.path());
        owner.setRequestTimeout(timeoutMs);
        QVERIFY(owner.listen());
        QSignalSpy requests(&owner, &InstanceChannel::activationRequested);

        QLocalSocket idle;
        idle.connectToServer(InstanceChannel::serverName(program.path()));
        QVERIFY(idle.waitForConnected(3000));
        if (!sent.isEmpty())
            idle.write(sent);
        QVERIFY(handOverFromThread(program.path(), QStringLiteral("/home/user/p.tdl")));
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(idle.readAll(), QByteArray()); // no receipt
        // The file is told from the event loop, after its receipt went out.
        QTRY_COMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), QStringLiteral("/home/user/p.tdl"));
    }
};

QTEST_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
