/*
 * Accepts an address only when its scheme, in any letter case, is http or https.
 */
#include "core/recipe/webaddress.h"

#include <QUrl>

bool isSendableAddress(const QString &address)
{
    const QString scheme = QUrl(address, QUrl::TolerantMode).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
