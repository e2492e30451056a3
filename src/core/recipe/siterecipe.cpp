#include "core/recipe/siterecipe.h"

#include "core/recipe/webaddress.h"

#include <QCoreApplication>

namespace {

const QLatin1String kModeFresh("fresh");
const QLatin1String kModeTyping("typing");

} // namespace

bool SiteRecipe::canTry(Way candidate) const
{
    switch (candidate) {
    case Way::Request:
        return !addressTemplate.isEmpty();
    case Way::Fresh:
        return !formPage.isEmpty() && !volatileFields.isEmpty();
    case Way::Typing:
        return !typing.isEmpty();
    }
    return false;
}

SiteRecipe::Way SiteRecipe::chosenWay() const
{
    return way != Way::Request && canTry(way) ? way : Way::Request;
}

SiteRecipe::Way SiteRecipe::searchWay() const
{
    // A site whose search no request can repeat is typed into its page; a form whose one-time values
    // a replay would spend is sent from a fresh visit of its page. A first page that is no web
    // address is reported by the search, not passed over for a request the site may refuse.
    return chosenWay();
}

std::optional<SiteRecipe::Way> SiteRecipe::nextWay(Way after) const
{
    // The ways are declared in the order they are tried.
    for (const Way candidate : { Way::Fresh, Way::Typing }) {
        if (int(candidate) > int(after) && canTry(candidate) && isSendableAddress(firstPage(candidate)))
            return candidate;
    }
    return std::nullopt;
}

QString SiteRecipe::firstPage(Way candidate) const
{
    switch (candidate) {
    case Way::Request:
        break;
    case Way::Fresh:
        return formPage;
    case Way::Typing:
        return typing.page();
    }
    return QString();
}

QString SiteRecipe::modeText(Way way)
{
    switch (way) {
    case Way::Request:
        break;
    case Way::Fresh:
        return kModeFresh;
    case Way::Typing:
        return kModeTyping;
    }
    return QString();
}

SiteRecipe::Way SiteRecipe::wayFromMode(const QString &mode)
{
    if (mode == kModeFresh)
        return Way::Fresh;
    if (mode == kModeTyping)
        return Way::Typing;
    return Way::Request;
}

QString SiteRecipe::describe(Way way)
{
    switch (way) {
    case Way::Request:
        return QCoreApplication::translate("SiteRecipe", "the learnt request");
    case Way::Fresh:
        return QCoreApplication::translate("SiteRecipe", "a fresh visit of the form");
    case Way::Typing:
        return QCoreApplication::translate("SiteRecipe", "typing into the page");
    }
    return QString();
}

bool SiteRecipe::operator==(const SiteRecipe &other) const
{
    return addressTemplate == other.addressTemplate && bodyTemplate == other.bodyTemplate
        && post == other.post && loginAddress == other.loginAddress && loginBody == other.loginBody
        && loginSecret == other.loginSecret && charset == other.charset && enctype == other.enctype
        && formPage == other.formPage && formLocator == other.formLocator
        && volatileFields == other.volatileFields && typing == other.typing
        && resultTitle == other.resultTitle && resultList == other.resultList && emptyPage == other.emptyPage
        && way == other.way;
}
