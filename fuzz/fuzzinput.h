#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// Splits a fuzzer's input at zero bytes into the fields a target needs; missing fields are empty.
inline QList<QString> fuzzFields(const uint8_t *data, size_t size, int count)
{
    const QList<QByteArray> parts
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    QList<QString> fields;
    for (int i = 0; i < count; ++i)
        fields << (i < parts.size() ? QString::fromUtf8(parts.at(i)) : QString());
    return fields;
}
