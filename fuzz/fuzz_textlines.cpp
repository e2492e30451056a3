// The program folder's text files and the recent-list rules on arbitrary bytes.
#include "core/store/textlines.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = TextLines::parse(bytes);
    QStringList recent;
    for (const QString &line : lines) {
        RecentList::putOnTop(recent, line);
        if (recent.count(line) > 1)
            std::abort();
    }
    for (const QString &line : recent) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            std::abort();
    }
    // What is written reads back as it was, for names the local encoding can hold.
    bool representable = true;
    for (const QString &line : recent)
        representable = representable && QString::fromLocal8Bit(line.toLocal8Bit()) == line;
    if (representable && TextLines::parse(TextLines::format(recent)) != recent)
        std::abort();
    if (!lines.isEmpty())
        RecentList::remove(recent, lines.first());
    return 0;
}
