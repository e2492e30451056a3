/*
 * Decides what a loaded result page means and gives verdicts their words. judgePage first drops
 * the items that belong to the site's learnt empty page and renumbers the rest. It then tests for
 * a bot wall, then for wording that says nothing was found, and only then counts items.
 * saysNoResults and looksBlocked are its text tests, each backed by a case-insensitive regular
 * expression that is compiled once. shortText gives a verdict's translated words for the screen
 * and verdictWord the fixed words for files; EmptyPage is stored and read back as JSON.
 */
#include "core/results/verdict.h"

#include "core/results/resultlinks.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Common wordings of an empty result page, matched case-insensitively as whole phrases. A number
// before "results" counts only when it is a zero.
const QRegularExpression &noResultWords()
{
    // This is a function-local static, built on first use and shared by every call. The \b rejects
    // a 0 that follows another digit: 0 results matches, but 10 results does not.
    static const QRegularExpression words(
        QStringLiteral("\\b(?:"
                       "no (?:search )?results?(?: were| was)? (?:found|match|for)"
                       "|no (?:matching |relevant )?(?:results|records|items|products|documents|entries|"
                       "matches|hits|articles|listings|titles|books|jobs|offers)(?: were| was)? found"
                       "|(?:your |the )?search (?:returned|produced|found|did not return|didn't return) "
                       "(?:no|0|zero|any)\\b"
                       "|did not match any|didn't match any|does not match any"
                       "|(?:there are |we found |found )?(?:0|zero) (?:results?|matches|hits|records|items|"
                       "products|documents|entries)\\b"
                       "|nothing (?:was )?found|no results|no matches found|no hits"
                       "|we (?:could not|couldn't|can't|cannot) find (?:any|anything)"
                       "|sorry,? (?:we|there)(?: were| are)? (?:no|couldn't|could not|didn't)"
                       "|keine (?:ergebnisse|treffer|suchergebnisse)"
                       "|aucun (?:r\u00e9sultat|resultat)|pas de r\u00e9sultats?"
                       "|(?:sin|ning\u00fan|ningun) resultados?|no se (?:encontraron|han encontrado)"
                       "|nessun (?:risultato|elemento)|geen (?:resultaten|zoekresultaten)"
                       "|nenhum resultado|ingen (?:resultat|tr\u00e4ffar|treff)|brak wynik\u00f3w"
                       ")"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return words;
}

const QRegularExpression &blockedWords()
{
    // Also built once. Most alternatives are whole phrases, but captcha on its own is enough to
    // match.
    static const QRegularExpression words(
        QStringLiteral(
            "\\b(?:"
            "verify(?:ing)? (?:that )?you are (?:a )?human|are you (?:a )?(?:robot|human)"
            "|i'?m not a robot|captcha|unusual traffic|automated (?:queries|requests|access)"
            "|checking (?:if the site connection is secure|your browser)"
            "|just a moment\\.\\.\\.|attention required|access (?:denied|to this page has been denied)"
            "|request (?:blocked|unsuccessful)|you (?:have been|are|were) blocked"
            "|press (?:&|and) hold|security check|bot (?:detection|protection|check)"
            "|enable javascript and cookies to continue|too many requests"
            ")"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return words;
}

} // namespace

// Pending gives an empty text, so a site still loading shows nothing. The return after the switch
// is reached only for a value outside the enum.
QString SiteVerdict::shortText() const
{
    switch (verdict) {
    case Verdict::Pending:
        return QString();
    case Verdict::Results:
        return count == 1 ? QCoreApplication::translate("SiteVerdict", "1 result")
                          : QCoreApplication::translate("SiteVerdict", "%1 results").arg(count);
    case Verdict::NoResults:
        return QCoreApplication::translate("SiteVerdict", "no results");
    case Verdict::Blocked:
        return QCoreApplication::translate("SiteVerdict", "blocked");
    case Verdict::Failed:
        return QCoreApplication::translate("SiteVerdict", "failed");
    }
    return QString();
}

// These words are untranslated, so files read the same in any language. Pending and any value
// outside the enum give pending.
QString verdictWord(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Results:
        return QStringLiteral("results");
    case Verdict::NoResults:
        return QStringLiteral("no results");
    case Verdict::Blocked:
        return QStringLiteral("blocked");
    case Verdict::Failed:
        return QStringLiteral("failed");
    case Verdict::Pending:
        break;
    }
    return QStringLiteral("pending");
}

// The links are sorted so the same set always gives the same text, whatever order the QSet holds
// them in.
QString EmptyPage::toJson() const
{
    QStringList sorted(links.cbegin(), links.cend());
    sorted.sort();
    return QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("links"), QJsonArray::fromStringList(sorted) } })
            .toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object, or has no links array, yields an empty array and so an EmptyPage
// that is not learnt. Entries that are not strings, or are empty, are skipped.
EmptyPage EmptyPage::fromJson(const QString &json)
{
    EmptyPage empty;
    const QJsonArray links
        = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("links")).toArray();
    for (const QJsonValue &link : links) {
        if (link.isString() && !link.toString().isEmpty())
            empty.links.insert(link.toString());
    }
    return empty;
}

bool saysNoResults(const QString &text)
{
    return noResultWords().match(text).hasMatch();
}

// The title is searched whole, but only the first 1500 characters of the text are searched.
bool looksBlocked(const QString &title, const QString &text)
{
    // A wall says so at its top: the title or the first lines, not a results page's footer.
    return blockedWords().match(title).hasMatch() || blockedWords().match(text.left(1500)).hasMatch();
}

SiteVerdict judgePage(PageReading &reading, const EmptyPage &empty)
{
    // This runs only with a learnt empty page. Links are compared in normalised form, the form the
    // empty page stores, and the kept items are renumbered from 1. For example, items 1 to 5,
    // where 2 and 4 are chrome, leave three items numbered 1, 2 and 3.
    if (!empty.isEmpty()) {
        QVector<ResultItem> kept;
        for (const ResultItem &item : std::as_const(reading.items)) {
            if (!empty.links.contains(normalisedLink(item.url)))
                kept.append(item);
        }
        for (int i = 0; i < kept.size(); ++i)
            kept[i].position = i + 1;
        reading.items = kept;
    }
    // count is taken after the filtering, so a list that was all chrome counts 0 and ends as
    // NoResults below.
    const int count = int(reading.items.size());
    // A wall may list a few links of its own (help, privacy): it is a wall while it lists few.
    if (count < 3 && looksBlocked(reading.title, reading.text))
        return { Verdict::Blocked, 0, QCoreApplication::translate("SiteVerdict", "a verification page") };
    // Only the first 5000 characters of the text are searched, so a phrase far down the page does
    // not decide. This test comes after the wall test, so a wall that also says no results is
    // Blocked.
    if (saysNoResults(reading.title) || saysNoResults(reading.text.left(5000))) {
        reading.items.clear(); // what it lists then is its chrome
        return { Verdict::NoResults, 0, QString() };
    }
    if (count == 0)
        return { Verdict::NoResults, 0, QString() };
    return { Verdict::Results, count, QString() };
}
