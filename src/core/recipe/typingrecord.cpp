/*
 * Reads the record's JSON once into an object and answers every query from that object; the text
 * itself is kept for toJson and for equality. Missing or mistyped members read as empty values, so
 * an unreadable text gives no page, no fields and Submit::Unknown. withValues and texts both walk
 * the fields in recorded order: the first rewrites the stored values, the second fills
 * placeholders for typing.
 */
#include "core/recipe/typingrecord.h"

#include <QJsonArray>
#include <QJsonDocument>

TypingRecord TypingRecord::fromJson(const QString &text)
{
    TypingRecord record;
    record.m_text = text;
    // An unparsable text leaves m_object empty but m_text set, so isEmpty stays false.
    if (!text.isEmpty())
        record.m_object = QJsonDocument::fromJson(text.toUtf8()).object();
    return record;
}

QString TypingRecord::page() const
{
    return m_object.value(QStringLiteral("page")).toString();
}

QVector<TypingRecord::Field> TypingRecord::fields() const
{
    QVector<Field> fields;
    for (const QJsonValue &value : m_object.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject field = value.toObject();
        // An entry that is no object reads as an empty value with an empty locator.
        fields.append({ field.value(QStringLiteral("value")).toString(),
            field.value(QStringLiteral("locator")).toObject() });
    }
    return fields;
}

TypingRecord::Submit TypingRecord::submit() const
{
    const QString how
        = m_object.value(QStringLiteral("submit")).toObject().value(QStringLiteral("how")).toString();
    if (how == QLatin1String("enter"))
        return Submit::Enter;
    if (how == QLatin1String("click"))
        return Submit::Click;
    return Submit::Unknown;
}

int TypingRecord::submitField() const
{
    // -1 when submit or its field is absent or not a number.
    return m_object.value(QStringLiteral("submit")).toObject().value(QStringLiteral("field")).toInt(-1);
}

QJsonObject TypingRecord::submitLocator() const
{
    return m_object.value(QStringLiteral("submit")).toObject().value(QStringLiteral("locator")).toObject();
}

TypingRecord TypingRecord::withValues(const QStringList &values) const
{
    QJsonObject object = m_object;
    QJsonArray fields = object.value(QStringLiteral("fields")).toArray();
    // Stops at the shorter list: extra values are dropped and extra fields keep their value.
    for (qsizetype i = 0; i < fields.size() && i < values.size(); ++i) {
        QJsonObject field = fields.at(i).toObject();
        field.insert(QStringLiteral("value"), values.at(i));
        fields.replace(i, field);
    }
    object.insert(QStringLiteral("fields"), fields);
    // The new text is the compact form of the object, and equality compares text. So the result
    // can differ from a record holding the same content in other spacing.
    return fromJson(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

QStringList TypingRecord::texts(const QVector<FieldValue> &values) const
{
    QStringList texts;
    for (const Field &field : fields()) {
        QString text = field.value;
        for (const FieldValue &value : values) {
            // An empty placeholder is skipped, since "[]" would match bare brackets.
            if (value.placeholder.isEmpty())
                continue;
            const QString token = QLatin1Char('[') + value.placeholder + QLatin1Char(']');
            QString filled;
            qsizetype from = 0;
            // Values go in as typed, with no encoding. Within one pass the scan runs on the
            // field's old text, so a value holding that same token is not filled again.
            for (qsizetype at; (at = text.indexOf(token, from, Qt::CaseInsensitive)) >= 0;
                 from = at + token.size())
                filled += text.mid(from, at - from) + value.value;
            text = filled + text.mid(from);
        }
        texts << text;
    }
    return texts;
}
