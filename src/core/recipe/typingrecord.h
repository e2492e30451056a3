#pragma once

#include "core/recipe/requestbuilder.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Where the user typed a search into a site's page and how the search was set off: the record the
// browser reports while the user types (Browser::typingRecorded) and that a search plays back
// (Browser::typeIntoPage). Stored as JSON text, kept word for word:
//   {"page": address of the document,
//    "fields": [{"value": the field's text, "locator": FIELD}, ...] (in the order first typed),
//    "submit": {"how": "enter", "field": index into fields} | {"how": "click", "locator": ELEMENT}}
//   FIELD: {"id", "name", "label", "placeholder", "tag", "type", "index"}
//   ELEMENT: {"id", "name", "text", "tag", "index"}
// This is the one place that reads or writes that text; a text that is no such object reads as a
// record with no page, no fields and no way of setting the search off.
class TypingRecord final
{
public:
    struct Field
    {
        QString value; // with tokens ("[ZPQ-SEARCH-TERM]") in place of the placeholders once learnt
        QJsonObject locator;
    };

    enum class Submit
    {
        Unknown, // the record cannot be played
        Enter, // Enter in the field submitField()
        Click // a click on the element submitLocator()
    };

    TypingRecord() = default;
    static TypingRecord fromJson(const QString &text);

    // The text as it was read or made; empty for an empty record.
    QString toJson() const { return m_text; }
    QJsonObject toObject() const { return m_object; }
    // Nothing recorded at all (no text). A text that cannot be read is not empty: playing it fails
    // with a reason the user sees.
    bool isEmpty() const { return m_text.isEmpty(); }

    QString page() const;
    QVector<Field> fields() const;
    Submit submit() const;
    // For Enter: the field it is pressed in, an index into fields(); -1 when the record names none.
    int submitField() const;
    QJsonObject submitLocator() const;

    // The record with each field's value replaced by the one at its position (fields beyond values
    // keep theirs).
    TypingRecord withValues(const QStringList &values) const;

    // The texts to type into the fields, in the record's order: each field's value with every token
    // "[" + placeholder + "]" (letter case ignored) replaced by the value typed for it, as plain
    // text. Left to right and not overlapping, one field after the other, as FillPlaceholders.
    QStringList texts(const QVector<FieldValue> &values) const;

    bool operator==(const TypingRecord &other) const { return m_text == other.m_text; }
    bool operator!=(const TypingRecord &other) const { return !(*this == other); }

private:
    QString m_text;
    QJsonObject m_object;
};
