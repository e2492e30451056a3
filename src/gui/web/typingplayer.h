#pragma once

#include "core/recipe/typingrecord.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPointF;
class QVariant;
class QWebEngineView;

// Plays a typing record (Browser::typingRecorded) back into the document a view shows, as a person
// would: real key events sent to the view's render widget (no Qt focus needed, so also in a view not
// on show, given WebEngineBrowser::prepareEngine), and for a recorded click a real mouse click where
// the element can be hit in the view, else the element's click() from the application world.
// resources/js/typingplayer.js finds the fields and the element; it relies on the helpers of
// resources/js/typingrecorder.js, which the page must run in its application world.
//
// Owned by whoever owns the view, which must outlive it. Each play calls its done once, later, from
// the event loop; a play still under way when the player goes may never call it.
class TypingPlayer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TypingPlayer)

public:
    using Done = std::function<void(bool ok, QString reason)>;

    // What playing needs of a record. The locators are handed to typingplayer.js as they are.
    struct Record
    {
        enum class Submit
        {
            Enter,
            Click
        };
        QList<QJsonValue> fieldLocators; // in the record's order
        Submit submit = Submit::Enter;
        // For Enter: the field it is pressed in, an index into fieldLocators (a record may name
        // none that exists; playing it then fails once the fields are typed).
        int enterField = -1;
        QJsonValue clickLocator; // for Click: the element
    };

    explicit TypingPlayer(QWebEngineView *view, QObject *parent = nullptr);

    // What playing needs of record, or nothing and *refusal a sentence for the user when it cannot
    // be played: it is no record, or it has more fields than any search form (each character is a
    // key event sent at once, and a record from a damaged or hostile project must not hold the
    // window up).
    static std::optional<Record> parse(const TypingRecord &record, QString *refusal);

    // As Browser::typeIntoPage. Everything is looked for first, so that nothing is typed into a
    // page that cannot be searched; a page that builds its search box by script after it has
    // loaded is given a few seconds to show it.
    void play(const TypingRecord &record, const QStringList &values, Done done);

private:
    struct Run;
    using PlayerResult = std::function<void(const QVariant &)>;

    void runPlayer(const QString &action, const QJsonValue &argument, PlayerResult then);
    void checkRecord(const std::shared_ptr<Run> &run, qint64 since);
    void typeNextField(const std::shared_ptr<Run> &run);
    void awaitKeyups(
        const std::shared_ptr<Run> &run, int expected, std::function<void()> then, qint64 since = -1);
    void submit(const std::shared_ptr<Run> &run);
    void clickAt(const QPointF &point);
    void sendKey(int key, const QString &text);
    // Types one character beyond U+FFFF (a surrogate pair).
    void typeSurrogatePair(const QString &text);

    QWebEngineView *m_view;
    QElapsedTimer m_clock;
};
