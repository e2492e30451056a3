#include "gui/widgets/qtprompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The real message boxes. The unsaved-changes question must not be answered by Escape or the
// close box, since its No throws the changes away; an ordinary question still takes Escape as No.
class TestQtPrompter : public QObject
{
    Q_OBJECT

private:
    // Acts on the modal box once it is up: tries Escape and a close, records whether the box
    // survived, then presses the button named by answer.
    static void answerLater(QMessageBox::StandardButton answer, bool *survived)
    {
        QTimer::singleShot(0, [=] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            QTest::keyClick(box, Qt::Key_Escape);
            if (!box->isVisible()) {
                *survived = false;
                return;
            }
            box->close();
            *survived = box->isVisible();
            if (*survived)
                box->button(answer)->click();
        });
    }

private slots:
    void firmQuestionWaitsForAnAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }

    void firmQuestionWaitsForAnAnswer()
    {
        QFETCH(int, answer);
        QFETCH(bool, expected);
        QtPrompter prompter;
        bool survived = false;
        answerLater(QMessageBox::StandardButton(answer), &survived);
        QCOMPARE(prompter.firmQuestion(QStringLiteral("Save Changes to Active Project?")), expected);
        QVERIFY(survived);
    }

    // Before unsaved changes would go: Escape and the close box are Cancel, and so is the button.
    void saveQuestionCanBeCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("Escape") << QStringLiteral("escape") << int(Prompter::SaveAnswer::Cancel);
        QTest::newRow("close box") << QStringLiteral("close") << int(Prompter::SaveAnswer::Cancel);
        QTest::newRow("Enter") << QStringLiteral("enter") << int(Prompter::SaveAnswer::Yes);
        QTest::newRow("No") << QStringLiteral("no") << int(Prompter::SaveAnswer::No);
    }

    void saveQuestionCanBeCancelled()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        QtPrompter prompter;
        QTimer::singleShot(0, [how] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (how == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (how == QLatin1String("close"))
                box->close();
            else if (how == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->button(QMessageBox::No)->click();
        });
        QCOMPARE(int(prompter.saveQuestion(QStringLiteral("Save Changes to Active Project?"))), expected);
    }

    // Enter alone must not delete anything.
    void destructiveQuestionDefaultsToNo()
    {
        QtPrompter prompter;
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(prompter.destructiveQuestion(QStringLiteral("Delete site A?")), false);
    }

    void ordinaryQuestionTakesEscapeAsNo()
    {
        QtPrompter prompter;
        bool survived = true;
        answerLater(QMessageBox::Yes, &survived);
        QCOMPARE(prompter.question(QStringLiteral("Delete record?")), false);
        QVERIFY(!survived);
    }

    // What waits for the end of a question (a file handed over by another copy) asks isAsking().
    void isAskingUntilTheBoxHasAnswered_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("question") << QStringLiteral("question");
        QTest::newRow("firm question") << QStringLiteral("firm");
        QTest::newRow("warning") << QStringLiteral("warning");
        QTest::newRow("open file") << QStringLiteral("open");
        QTest::newRow("text") << QStringLiteral("text");
    }

    void isAskingUntilTheBoxHasAnswered()
    {
        QFETCH(QString, kind);
        QtPrompter prompter;
        QVERIFY(!prompter.isAsking());
        bool askingMeanwhile = false;
        QTimer::singleShot(0, [&] {
            askingMeanwhile = prompter.isAsking();
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->buttons().constFirst()->click();
            else if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        QString text;
        if (kind == QLatin1String("question"))
            prompter.question(QStringLiteral("Delete record?"));
        else if (kind == QLatin1String("firm"))
            prompter.firmQuestion(QStringLiteral("Save Changes to Active Project?"));
        else if (kind == QLatin1String("warning"))
            prompter.warning(QStringLiteral("Careful"));
        else if (kind == QLatin1String("open"))
            prompter.openFileName(QStringLiteral("Open Project"), QStringLiteral("Tandrel (*.tdl)"));
        else
            prompter.getText(QStringLiteral("Category"), QStringLiteral("Name"), text);
        QVERIFY(askingMeanwhile);
        QVERIFY(!prompter.isAsking());
    }

    // A long task's progress box lets events in at each step, in the middle of the task.
    void isAskingWhileAProgressIsUnderWay()
    {
        QtPrompter prompter;
        prompter.showProgress(QStringLiteral("Opening p.tdl"), 1, 10);
        QVERIFY(prompter.isAsking());
        prompter.showProgress(QStringLiteral("Opening p.tdl"), 10, 10);
        QVERIFY(!prompter.isAsking());
    }
};

QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
