#pragma once

#include <QString>

// Only web addresses are ever loaded on the user's behalf: by a search's result browsers and by the
// browser that learns a site. Local files and other schemes stay out of both.
bool isSendableAddress(const QString &address);
