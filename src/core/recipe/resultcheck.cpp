/*
 * Decides whether a page a search returned is plainly not the learnt result page. That holds only
 * when its title fails to fit the learnt title, with placeholders standing for any text, and its
 * host and path also differ from the address asked for.
 */
#include "core/recipe/resultcheck.h"

#include <QRegularExpression>
#include <QStringList>

bool titleFitsLearnt(const QString &learntTitle, const QString &title, const QVector<FieldValue> &values)
{
    // Both titles go through simplified, so runs of white space and line breaks never matter.
    const QString learnt = learntTitle.simplified();
    if (learnt.isEmpty())
        return true;
    // The learnt title cut at every placeholder; the pieces between must come in order, and a
    // placeholder stands for whatever the site made of the terms.
    QStringList placeholders;
    for (const FieldValue &field : values) {
        if (!field.placeholder.isEmpty())
            placeholders << QRegularExpression::escape(field.placeholder);
    }
    QStringList pieces { learnt };
    if (!placeholders.isEmpty()) {
        const QRegularExpression anyPlaceholder(
            placeholders.join(u'|'), QRegularExpression::CaseInsensitiveOption);
        // Example: "Results for red shoes" with placeholder "red shoes" splits into "Results for "
        // and "". That gives the anchored pattern "Results for .*", which "results for blue hats
        // (12)" matches.
        pieces = learnt.split(anyPlaceholder);
    }
    for (QString &piece : pieces)
        piece = QRegularExpression::escape(piece);
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(pieces.join(QStringLiteral(".*"))),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(title.simplified()).hasMatch();
}

namespace {

QString placePath(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    // Every trailing slash is dropped, so "/s//" and "/s" are one place.
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

bool isSamePlace(const QUrl &a, const QUrl &b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && placePath(a) == placePath(b);
}

bool isPlainlyAnotherPage(const QString &learntTitle, const QVector<FieldValue> &values, const QUrl &asked,
    const QString &title, const QUrl &url)
{
    return !titleFitsLearnt(learntTitle, title, values) && !isSamePlace(asked, url);
}
