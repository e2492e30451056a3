// Reading a typing record for playing it back; the playing itself needs the engine (tst_typing).
#include "gui/web/typingplayer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonArray fieldsWithIds(int count)
{
    QJsonArray fields;
    for (int i = 0; i < count; ++i)
        fields.append(
            QJsonObject { { "value", "" }, { "locator", QJsonObject { { "id", QString::number(i) } } } });
    return fields;
}

} // namespace

class TestTypingPlayer : public QObject
{
    Q_OBJECT

private slots:
    void readsHowTheSearchIsSetOff();
    void refusesWhatCannotBePlayed_data();
    void refusesWhatCannotBePlayed();
};

// The submit part of a record is read three ways: Enter in a field picked by its index, a click on
// an element given by its own locator, and Enter with no field named.
void TestTypingPlayer::readsHowTheSearchIsSetOff()
{
    QString refusal;
    const auto enter = TypingPlayer::parse(
        TypingRecord::fromJson(json({ { "page", "http://site.test/" }, { "fields", fieldsWithIds(2) },
            { "submit", QJsonObject { { "how", "enter" }, { "field", 1 } } } })),
        &refusal);
    QVERIFY(enter);
    QCOMPARE(enter->submit, TypingPlayer::Record::Submit::Enter);
    QCOMPARE(enter->enterField, 1);
    // fieldLocators keeps each field's locator object in the order of the "fields" array, so index
    // 1 here is the field whose id is "1".
    QCOMPARE(enter->fieldLocators,
        (QList<QJsonValue> { QJsonObject { { "id", "0" } }, QJsonObject { { "id", "1" } } }));

    const QJsonObject button { { "id", "go" }, { "tag", "button" } };
    const auto click
        = TypingPlayer::parse(TypingRecord::fromJson(json({ { "fields", fieldsWithIds(1) },
                                  { "submit", QJsonObject { { "how", "click" }, { "locator", button } } } })),
            &refusal);
    QVERIFY(click);
    QCOMPARE(click->submit, TypingPlayer::Record::Submit::Click);
    QCOMPARE(click->clickLocator, QJsonValue(button));
    QCOMPARE(click->fieldLocators.size(), 1);

    // Enter in no field at all: read, and failed only when the page is searched.
    const auto nowhere = TypingPlayer::parse(TypingRecord::fromJson(json({ { "fields", fieldsWithIds(1) },
                                                 { "submit", QJsonObject { { "how", "enter" } } } })),
        &refusal);
    QVERIFY(nowhere);
    // A "submit" of "enter" without a "field" key still parses, and enterField then holds -1
    // instead of an index.
    QCOMPARE(nowhere->enterField, -1);
}

void TestTypingPlayer::refusesWhatCannotBePlayed_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("refusal");
    const QJsonObject enter { { "how", "enter" }, { "field", 0 } };
    const QString unreadable = QStringLiteral("the typing record cannot be read");
    QTest::newRow("not JSON") << "{" << unreadable;
    // An array at the top is refused with the same words as text that is not JSON at all, so the
    // caller cannot tell the two apart.
    QTest::newRow("not an object") << R"([{"submit": {"how": "enter"}}])" << unreadable;
    QTest::newRow("no submit") << json({ { "fields", fieldsWithIds(1) } }) << unreadable;
    QTest::newRow("another way") << json(
        { { "fields", fieldsWithIds(1) }, { "submit", QJsonObject { { "how", "tap" } } } })
                                 << unreadable;
    // The field limit sits between these two rows: 32 fields parse and leave the refusal empty,
    // while 33 are refused with their own words instead of the general unreadable message.
    QTest::newRow("as many fields as a search form may have")
        << json({ { "fields", fieldsWithIds(32) }, { "submit", enter } }) << QString();
    QTest::newRow("more fields than any search form")
        << json({ { "fields", fieldsWithIds(33) }, { "submit", enter } })
        << QStringLiteral("the typing record has too many fields");
}

void TestTypingPlayer::refusesWhatCannotBePlayed()
{
    QFETCH(QString, record);
    QFETCH(QString, refusal);
    QString refused;
    const auto parsed = TypingPlayer::parse(TypingRecord::fromJson(record), &refused);
    // An empty expected refusal means the record must parse. Otherwise parse must give nothing and
    // leave exactly that message in the out string.
    QCOMPARE(parsed.has_value(), refusal.isEmpty());
    QCOMPARE(refused, refusal);
}

QTEST_APPLESS_MAIN(TestTypingPlayer)
#include "tst_typingplayer.moc"
