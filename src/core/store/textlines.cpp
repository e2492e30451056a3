/*
 * Reads and writes the small line files and keeps the recent-file list. parse and format convert
 * between bytes and lines in the local 8-bit encoding, and read and write wrap them with QFile and
 * QSaveFile. RecentList edits a QStringList in place and keeps each path at most once.
 */
#include "core/store/textlines.h"

#include <QFile>
#include <QSaveFile>

namespace TextLines {

QStringList parse(const QByteArray &bytes)
{
    QStringList lines;
    QByteArray current;
    // For example, "a\r\nb" gives "a" and "b", and "a\r\n" gives only "a". "\n\n" gives two empty
    // lines.
    bool pending = false; // something since the last line break
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            lines << QString::fromLocal8Bit(current);
            current.clear();
            pending = false;
            // A CR followed by LF is one break, not two.
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
        } else {
            current.append(c);
            pending = true;
        }
    }
    if (pending)
        lines << QString::fromLocal8Bit(current);
    return lines;
}

QByteArray format(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toLocal8Bit();
        // The last line also ends in CR LF, and parse reads that back with no extra empty entry.
        bytes += "\r\n";
    }
    return bytes;
}

bool read(const QString &path, QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    lines = parse(file.readAll());
    return true;
}

bool write(const QString &path, const QStringList &lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(format(lines));
    // QSaveFile replaces the target only when commit succeeds, so any failure leaves the old file
    // as it was.
    return file.commit();
}

} // namespace TextLines

namespace RecentList {

bool remove(QStringList &list, const QString &path)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) == path) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

void putOnTop(QStringList &list, const QString &path)
{
    // One line per entry in mru.txt: a name with a line break in it cannot be written back.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return;
    // Removing first keeps the path listed once, at index 0.
    remove(list, path);
    list.prepend(path);
}

} // namespace RecentList
