#include "gui/widgets/qtprompter.h"

#include <QApplication>
#include <QCloseEvent>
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

    void ordinaryQuestionTakesEscapeAsNo()
    {
        QtPrompter prompter;
        bool survived = true;
        answerLater(QMessageBox::Yes, &survived);
        QCOMPARE(prompter.question(QStringLiteral("Delete record?")), false);
        QVERIFY(!survived);
    }
};

QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
