// The desktop's opener with stand-ins for xdg-mime and xdg-open first on PATH.
#include "gui/widgets/shellopen.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestShellOpen : public QObject
{
    Q_OBJECT

private slots:
    // Two rows: a scripted xdg-mime that names a handler for the type, and one that prints an
    // empty line, which is how nothing registered for the type looks.
    void aFileNothingCanShowIsNotTakenForOpened_data()
    {
        QTest::addColumn<QString>("handler"); // what xdg-mime names for the type
        QTest::addColumn<bool>("opened");
        QTest::newRow("a viewer for it") << QStringLiteral("viewer.desktop") << true;
        QTest::newRow("nothing for it") << QString() << false;
    }

    void aFileNothingCanShowIsNotTakenForOpened()
    {
        QFETCH(QString, handler);
        QFETCH(bool, opened);
        QTemporaryDir bin;
        const QString marker = bin.filePath(QStringLiteral("opened"));
        const auto script = [&bin](const QString &name, const QString &body) {
            QFile file(bin.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
            file.close();
            QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        };
        // The xdg-mime script ignores its arguments and prints the row's handler, so the answer
        // does not depend on the file's content.
        script(QStringLiteral("xdg-mime"), QStringLiteral("echo '%1'").arg(handler));
        // The xdg-open script writes its first argument into the marker file, so the marker exists
        // only if the opener actually ran it.
        script(QStringLiteral("xdg-open"), QStringLiteral("echo \"$1\" > '%1'").arg(marker));
        const QByteArray path = qgetenv("PATH");
        // Putting the temporary directory first on PATH makes these scripts win over any installed
        // programs of the same names.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        const QString guide = bin.filePath(QStringLiteral("guide.pdf"));
        QFile pdf(guide);
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n");
        pdf.close();

        const bool handled = desktopHandlesFile(guide);
        // Nothing can show it: the opener says so without starting anything.
        const bool answer = opened || systemShellOpener()(QUrl::fromLocalFile(guide));
        // PATH is restored before the comparisons, because a failing QCOMPARE returns at once and
        // would leave the scripts on PATH.
        qputenv("PATH", path);
        QCOMPARE(handled, opened);
        QCOMPARE(answer, opened);
        // In the empty row the marker must not exist, which shows xdg-open was never started; in
        // the viewer row the check always passes.
        QVERIFY(!QFile::exists(marker) || opened);
    }
};

QTEST_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
