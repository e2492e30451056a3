#include "gui/web/typingplayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <utility>

namespace {

// How long a page may take to show the fields of a typing record after it has loaded, and how
// often they are looked for meanwhile.
constexpr qint64 kTypingReadyMs = 3000;
constexpr int kTypingRetryMs = 200;
// What one typing may hold: more fields than a search form has, longer texts than a search term.
constexpr qsizetype kMaxTypedFields = 32;
constexpr qsizetype kMaxTypedText = 2000;
// How long the page may take to handle the keys typed into one field.
constexpr qint64 kKeysHandledMs = 10000;
constexpr int kKeyPollMs = 15;

// The browser that owns the view has registered the resources by then.
QString playerScript()
{
    QFile file(QStringLiteral(":/js/typingplayer.js"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Missing resource :/js/typingplayer.js");
    return QString::fromUtf8(file.readAll());
}

// The record as typingplayer.js's "check" looks for its things: each field's locator and the way
// the search is set off.
QJsonObject thingsToFind(const TypingPlayer::Record &record)
{
    QJsonArray fields;
    for (const QJsonValue &locator : record.fieldLocators)
        fields.append(QJsonObject { { QStringLiteral("locator"), locator } });
    QJsonObject submit;
    if (record.submit == TypingPlayer::Record::Submit::Click) {
        submit.insert(QStringLiteral("how"), QStringLiteral("click"));
        submit.insert(QStringLiteral("locator"), record.clickLocator);
    } else {
        submit.insert(QStringLiteral("how"), QStringLiteral("enter"));
    }
    return { { QStringLiteral("fields"), fields }, { QStringLiteral("submit"), submit } };
}

// The key a person would press for a character; the text carries the character itself, which is
// what the page receives. Qt's keys for Latin-1 are the codes of the upper-case characters.
int keyFor(const QString &character)
{
    if (character == QLatin1String("\n"))
        return Qt::Key_Return;
    if (character.size() != 1)
        return 0;
    const QChar upper = character.at(0).toUpper();
    return upper.unicode() > 0x20 && upper.unicode() < 0x7f  ? upper.unicode()
        : upper.unicode() == 0x20                            ? Qt::Key_Space
        : upper.unicode() >= 0xa0 && upper.unicode() <= 0xff ? upper.unicode()
                                                             : 0;
}

// The characters of text one key press each: a surrogate pair is one character.
QStringList keyTexts(const QString &text)
{
    QStringList characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            characters << text.mid(i, 2);
            ++i;
        } else {
            characters << QString(text.at(i));
        }
    }
    return characters;
}

} // namespace

struct TypingPlayer::Run
{
    Record record;
    QStringList values;
    int next = 0;
    Done done;

    void finish(bool ok, const QString &reason)
    {
        if (done)
            std::exchange(done, nullptr)(ok, reason);
    }
};

TypingPlayer::TypingPlayer(QWebEngineView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    m_clock.start();
}

std::optional<TypingPlayer::Record> TypingPlayer::parse(const TypingRecord &typed, QString *refusal)
{
    const QVector<TypingRecord::Field> fields = typed.fields();
    if (typed.submit() == TypingRecord::Submit::Unknown) {
        *refusal = QStringLiteral("the typing record cannot be read");
        return std::nullopt;
    }
    if (fields.size() > kMaxTypedFields) {
        *refusal = QStringLiteral("the typing record has too many fields");
        return std::nullopt;
    }
    Record record;
    for (const TypingRecord::Field &field : fields)
        record.fieldLocators.append(field.locator);
    if (typed.submit() == TypingRecord::Submit::Enter) {
        record.submit = Record::Submit::Enter;
        record.enterField = typed.submitField();
    } else {
        record.submit = Record::Submit::Click;
        record.clickLocator = typed.submitLocator();
    }
    return record;
}

void TypingPlayer::play(const TypingRecord &typed, const QStringList &values, Done done)
{
    auto run = std::make_shared<Run>();
    run->done = std::move(done);
    run->values = values;
    QString refused;
    if (std::optional<Record> record = parse(typed, &refused))
        run->record = std::move(*record);
    for (qsizetype i = 0; refused.isEmpty() && i < run->record.fieldLocators.size() && i < values.size();
         ++i) {
        if (values.at(i).size() > kMaxTypedText)
            refused = QStringLiteral("the text to type is too long");
    }
    if (!refused.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [run, refused] { run->finish(false, refused); }, Qt::QueuedConnection);
        return;
    }
    checkRecord(run, m_clock.elapsed());
}

void TypingPlayer::checkRecord(const std::shared_ptr<Run> &run, qint64 since)
{
    runPlayer(
        QStringLiteral("check"), thingsToFind(run->record), [this, run, since](const QVariant &missing) {
            if (missing.isValid() && !missing.isNull() && missing.toString().isEmpty()) {
                typeNextField(run);
                return;
            }
            if (m_clock.elapsed() - since < kTypingReadyMs) {
                QPointer<TypingPlayer> self(this);
                QTimer::singleShot(kTypingRetryMs, this, [self, run, since] {
                    if (self)
                        self->checkRecord(run, since);
                });
                return;
            }
            if (!missing.isValid() || missing.isNull())
                run->finish(false, QStringLiteral("the page is not ready for typing"));
            else if (missing.toString() == QLatin1String("field"))
                run->finish(false, QStringLiteral("the search field is gone"));
            else
                run->finish(false, QStringLiteral("the search button is gone"));
        });
}

void TypingPlayer::runPlayer(const QString &action, const QJsonValue &argument, PlayerResult then)
{
    static const QString player = playerScript();
    const QByteArray json = QJsonDocument(QJsonArray { action, argument }).toJson(QJsonDocument::Compact);
    // The call's arguments are the array's elements.
    const QString call = u'(' + QString::fromUtf8(json.mid(1, json.size() - 2)) + u')';
    QPointer<TypingPlayer> self(this);
    m_view->page()->runJavaScript(player + call, QWebEngineScript::ApplicationWorld,
        [self, then = std::move(then)](const QVariant &result) {
            if (self)
                then(result);
        });
}

void TypingPlayer::typeNextField(const std::shared_ptr<Run> &run)
{
    if (run->next >= run->record.fieldLocators.size()) {
        submit(run);
        return;
    }
    const QJsonValue locator = run->record.fieldLocators.at(run->next);
    const QString text = run->values.value(run->next);
    runPlayer(QStringLiteral("focus"), locator, [this, run, text](const QVariant &result) {
        const QVariantMap focused = result.toMap();
        if (focused.isEmpty() || !m_view->focusProxy()) {
            run->finish(false, QStringLiteral("the search field is gone"));
            return;
        }
        // The field's text is selected: a Backspace empties it, as the first key typed would replace it.
        int expected = focused.value(QStringLiteral("keyups")).toInt();
        if (!focused.value(QStringLiteral("value")).toString().isEmpty()) {
            sendKey(Qt::Key_Backspace, QString());
            ++expected;
        }
        for (const QString &character : keyTexts(text)) {
            if (character.size() > 1)
                typeSurrogatePair(character);
            else
                sendKey(
                    keyFor(character), character == QLatin1String("\n") ? QStringLiteral("\r") : character);
            ++expected;
        }
        // The next field may be focused only once the page has handled these keys: script and input
        // reach the page by separate ways.
        awaitKeyups(run, expected, [this, run] {
            ++run->next;
            typeNextField(run);
        });
    });
}

void TypingPlayer::awaitKeyups(
    const std::shared_ptr<Run> &run, int expected, std::function<void()> then, qint64 since)
{
    if (since < 0)
        since = m_clock.elapsed();
    runPlayer(QStringLiteral("keyups"), QJsonValue(),
        [this, run, expected, then = std::move(then), since](const QVariant &keyups) {
            if (keyups.isValid() && !keyups.isNull() && keyups.toInt() >= expected) {
                then();
            } else if (m_clock.elapsed() - since > kKeysHandledMs) {
                run->finish(false, QStringLiteral("the page does not take typed text"));
            } else {
                QTimer::singleShot(kKeyPollMs, this,
                    [this, run, expected, then, since] { awaitKeyups(run, expected, then, since); });
            }
        });
}

void TypingPlayer::submit(const std::shared_ptr<Run> &run)
{
    const Record &record = run->record;
    if (record.submit == Record::Submit::Enter) {
        if (record.enterField < 0 || record.enterField >= record.fieldLocators.size()) {
            run->finish(false, QStringLiteral("the search field is gone"));
            return;
        }
        runPlayer(QStringLiteral("enter"), record.fieldLocators.at(record.enterField),
            [this, run](const QVariant &result) {
                if (!result.toBool() || !m_view->focusProxy()) {
                    run->finish(false, QStringLiteral("the search field is gone"));
                    return;
                }
                sendKey(Qt::Key_Return, QStringLiteral("\r"));
                run->finish(true, QString());
            });
        return;
    }
    const QJsonValue locator = record.clickLocator;
    runPlayer(QStringLiteral("locate"), locator, [this, run, locator](const QVariant &result) {
        const QVariantMap place = result.toMap();
        if (place.isEmpty()) {
            run->finish(false, QStringLiteral("the search button is gone"));
            return;
        }
        // A real click needs the point on the view to be where the page has the element: the page
        // must be laid out at the view's size (a view never shown may not be).
        QWidget *target = m_view->focusProxy();
        const qreal zoom = m_view->page()->zoomFactor();
        const QSizeF viewport(place.value(QStringLiteral("width")).toReal() * zoom,
            place.value(QStringLiteral("height")).toReal() * zoom);
        if (target && place.value(QStringLiteral("reachable")).toBool()
            && qAbs(viewport.width() - target->width()) <= 1
            && qAbs(viewport.height() - target->height()) <= 1) {
            clickAt(QPointF(place.value(QStringLiteral("x")).toReal() * zoom,
                place.value(QStringLiteral("y")).toReal() * zoom));
            run->finish(true, QString());
            return;
        }
        runPlayer(QStringLiteral("click"), locator, [run](const QVariant &clicked) {
            if (clicked.toBool())
                run->finish(true, QString());
            else
                run->finish(false, QStringLiteral("the search button is gone"));
        });
    });
}

void TypingPlayer::typeSurrogatePair(const QString &text)
{
    // A key event carries one UTF-16 unit to the page: a character beyond U+FFFF given whole would
    // arrive cut to its low 16 bits. Its two halves are pressed one after the other, which the
    // engine joins into the one character, and released once.
    QWidget *target = m_view->focusProxy();
    for (const QChar unit : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(unit));
        QCoreApplication::sendEvent(target, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void TypingPlayer::sendKey(int key, const QString &text)
{
    QWidget *target = m_view->focusProxy();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void TypingPlayer::clickAt(const QPointF &point)
{
    QWidget *target = m_view->focusProxy();
    const QPointF global = target->mapToGlobal(point);
    QMouseEvent move(QEvent::MouseMove, point, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QMouseEvent press(
        QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}
