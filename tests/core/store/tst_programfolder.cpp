/*
 * Tests resolveProgramFolders and adoptEarlierSettings with HOME pointed at a new temporary folder
 * before each test and the XDG variables cleared, so every expected path is known in advance.
 * Folder modes are read with stat() and compared as octal permission bits. When no folder is
 * named, the data, config and cache folders come from the XDG variables or from the defaults under
 * HOME, and each ends up mode 0700. When a folder is named, all three are that folder, and a
 * folder that already exists keeps its mode. Files from earlier folders are copied into the config
 * folder once, and not again after it has its own.
 */
#include "core/store/programfolder.h"
#include "core/store/textlines.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Where Korvalt keeps its files: the desktop's per-user folders, or one folder given on the command
// line; and the recent list of an earlier version is not lost on the way.
class TestProgramFolder : public QObject
{
    Q_OBJECT

    static int modeOf(const QString &path)
    {
        struct stat st;
        // Masks to the permission bits plus setuid, setgid and sticky, so a 0755 folder gives
        // 0755. Returns -1 when stat fails, for example on a missing path.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private slots:
    void init()
    {
        // init runs before each test function, so every test gets its own empty HOME. The previous
        // folder is removed when reset() deletes its QTemporaryDir.
        m_home.reset(new QTemporaryDir);
        qputenv("HOME", m_home->path().toUtf8());
        // Unset so that the defaults under HOME apply unless a test sets them.
        for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
            qunsetenv(name);
    }

    void perUserFoldersFollowTheDesktop_data()
    {
        QTest::addColumn<bool>("setXdg");
        QTest::newRow("defaults under HOME") << false;
        QTest::newRow("XDG variables") << true;
    }

    void perUserFoldersFollowTheDesktop()
    {
        QFETCH(bool, setXdg);
        const QString home = m_home->path();
        // The expected folders end in a slash, as the resolved ones must for the comparison to
        // hold.
        QString data = home + QStringLiteral("/.local/share/korvalt/");
        QString config = home + QStringLiteral("/.config/korvalt/");
        QString cache = home + QStringLiteral("/.cache/korvalt/");
        if (setXdg) {
            qputenv("XDG_DATA_HOME", (home + QStringLiteral("/d")).toUtf8());
            qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/c")).toUtf8());
            qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/k")).toUtf8());
            data = home + QStringLiteral("/d/korvalt/");
            config = home + QStringLiteral("/c/korvalt/");
            cache = home + QStringLiteral("/k/korvalt/");
        }
        // One made open by an earlier version is closed; the others are made private.
        QVERIFY(QDir().mkpath(config));
        // In Qt's flags, 0x7755 means owner and user read, write and execute, and group and others
        // read and execute: mode 0755.
        QVERIFY(QFile::setPermissions(config, QFileDevice::Permissions(0x7755)));
        // An empty string means no folder was named, so the per-user folders are used.
        const ProgramFolders folders = resolveProgramFolders(QString());
        QCOMPARE(folders.data, data);
        QCOMPARE(folders.config, config);
        QCOMPARE(folders.cache, cache);
        // All three exist afterwards, and each is 0700.
        for (const QString &folder : { data, config, cache }) {
            QVERIFY(QFileInfo(folder).isDir());
            QCOMPARE(modeOf(folder), 0700);
        }
    }

    void aFolderTheUserNamedKeepsItsMode()
    {
        const QString given = m_home->path() + QStringLiteral("/given");
        QVERIFY(QDir().mkpath(given));
        // Mode 0755, as above.
        QVERIFY(QFile::setPermissions(given, QFileDevice::Permissions(0x7755)));
        resolveProgramFolders(given);
        // An existing named folder keeps the mode it had.
        QCOMPARE(modeOf(given), 0755);
        // One it makes is private.
        const QString made = m_home->path() + QStringLiteral("/made");
        // This folder does not exist yet, so the program makes it.
        resolveProgramFolders(made);
        QCOMPARE(modeOf(made), 0700);
    }

    void dataDirHoldsEverything()
    {
        // The path goes through .. and must come back as .../given/ with a trailing slash; the
        // folder is made if it is absent.
        const QString dir = m_home->path() + QStringLiteral("/given/../given");
        const ProgramFolders folders = resolveProgramFolders(dir);
        const QString expected = m_home->path() + QStringLiteral("/given/");
        QCOMPARE(folders.data, expected);
        QCOMPARE(folders.config, expected);
        QCOMPARE(folders.cache, expected);
        // Nothing is made in the per-user folders.
        QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/.local")));
        QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/.config")));
    }

    void earlierSettingsAreAdoptedOnce()
    {
        // Resolved first so that the config folder the files are copied into exists.
        const ProgramFolders folders = resolveProgramFolders(QString());
        const QString old = m_home->path() + QStringLiteral("/old-bin");
        const QString older = m_home->path() + QStringLiteral("/older");
        QDir().mkpath(old);
        QDir().mkpath(older);
        QVERIFY(TextLines::write(old + QStringLiteral("/mru.txt"), { QStringLiteral("/p/a.tdl") }));
        QVERIFY(TextLines::write(older + QStringLiteral("/mru.txt"), { QStringLiteral("/p/b.tdl") }));
        QVERIFY(TextLines::write(older + QStringLiteral("/settings.txt"), { QStringLiteral("2") }));

        // Folders are searched in the given order, file by file. mru.txt comes from old-bin, the
        // first folder that has it, and settings.txt from older, the only one that has it. The
        // returned list names the files copied.
        QCOMPARE(adoptEarlierSettings(folders, { old, older }),
            QStringList({ QStringLiteral("mru.txt"), QStringLiteral("settings.txt") }));
        QStringList recent;
        QVERIFY(TextLines::read(folders.config + QStringLiteral("mru.txt"), recent));
        QCOMPARE(recent, QStringList { QStringLiteral("/p/a.tdl") });

        // Once the new folder has its own files, the old ones are left alone.
        QVERIFY(TextLines::write(old + QStringLiteral("/mru.txt"), { QStringLiteral("/p/c.tdl") }));
        // Both files are already in the config folder, so nothing is copied and the list comes
        // back empty.
        QVERIFY(adoptEarlierSettings(folders, { old, older }).isEmpty());
        QVERIFY(TextLines::read(folders.config + QStringLiteral("mru.txt"), recent));
        QCOMPARE(recent, QStringList { QStringLiteral("/p/a.tdl") });
        // Adoption copies; the old file stays where it was.
        QVERIFY(QFileInfo::exists(old + QStringLiteral("/mru.txt")));
    }

private:
    // Owned here and replaced in init, so the last test's folder goes when the test object is
    // destroyed.
    std::unique_ptr<QTemporaryDir> m_home;
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
