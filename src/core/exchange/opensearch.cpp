/*
 * Reads an OpenSearch description into a single ExchangeSite, and writes one from a GET recipe.
 * The reader streams the XML, refuses any document type declaration, checks the root element, and
 * collects the names, the first encoding and image, and every Url element with its Param children.
 * It then picks the first Url that yields an HTML results page and builds the recipe through
 * fillSearchTemplate. A problem with the chosen Url refuses the site; only unreadable XML, a wrong
 * root or the size cap make the whole file an error. The writer returns empty bytes for a recipe
 * it cannot express as a GET searchTerms template.
 */
#include "core/exchange/opensearch.h"

#include "core/exchange/searchtemplate.h"
#include "core/recipe/charsetencoding.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// This is the OpenSearch 1.1 namespace, used only by the writer; the reader compares local names
// and ignores namespaces.
const QString kNamespace = QStringLiteral("http://a9.com/-/spec/opensearch/1.1/");

// Holds one Url element's attributes as read, with method and offsets trimmed, plus its Param
// name/value pairs in document order.
struct UrlElement
{
    QString type;
    QString rel;
    QString method;
    QString templateText;
    QString indexOffset;
    QString pageOffset;
    SearchParams params;
};

bool isWebPageUrl(const UrlElement &url)
{
    // Example: rel "results suggestions" passes and rel "suggestions" fails; a missing rel counts
    // as results. The type must be text/html, ignoring case and surrounding blanks.
    const QString rel = url.rel.trimmed().toLower();
    return url.type.trimmed().compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0
        && (rel.isEmpty()
            || rel.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("results")));
}

} // namespace

ExchangeFile readOpenSearch(const QByteArray &xml, const QString &token)
{
    ExchangeFile file;
    file.format = QStringLiteral("search description");
    // This applies the same cap readWhole applies, here checked on the bytes themselves.
    if (xml.size() > kMaxExchangeFileBytes) {
        file.error
            = QStringLiteral("The file is larger than %1 MB.").arg(kMaxExchangeFileBytes / (1024 * 1024));
        return file;
    }

    QXmlStreamReader reader(xml);
    QString shortName, longName, inputEncoding, image;
    QVector<UrlElement> urls;
    bool root = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType tokenType = reader.readNext();
        // A document type declaration or entity reference ends the read with an error, even when
        // it comes after elements were read.
        if (tokenType == QXmlStreamReader::DTD || tokenType == QXmlStreamReader::EntityReference) {
            file.error = QStringLiteral(
                "The description declares a document type; Korvalt does not read such files.");
            return file;
        }
        if (tokenType != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (!root) {
            // Only the first start element is tested, by local name, so a description in any
            // namespace or in none is accepted.
            if (name != QLatin1String("OpenSearchDescription")) {
                file.error = QStringLiteral("The file is not a search description.");
                return file;
            }
            root = true;
            continue;
        }
        // A later ShortName or LongName overwrites an earlier one, while InputEncoding and Image
        // keep the first non-empty one.
        if (name == QLatin1String("ShortName")) {
            shortName = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("LongName")) {
            longName = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("InputEncoding")) {
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (inputEncoding.isEmpty())
                inputEncoding = text;
        } else if (name == QLatin1String("Image")) {
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (image.isEmpty())
                image = text;
        } else if (name == QLatin1String("Url")) {
            UrlElement url;
            const QXmlStreamAttributes a = reader.attributes();
            url.type = a.value(QLatin1String("type")).toString();
            url.rel = a.value(QLatin1String("rel")).toString();
            url.method = a.value(QLatin1String("method")).toString().trimmed();
            url.templateText = a.value(QLatin1String("template")).toString();
            url.indexOffset = a.value(QLatin1String("indexOffset")).toString().trimmed();
            url.pageOffset = a.value(QLatin1String("pageOffset")).toString().trimmed();
            // Its Param children (the parameters extension's, or the older plain ones).
            while (reader.readNextStartElement()) {
                if (reader.name().compare(QLatin1String("Param"), Qt::CaseInsensitive) == 0) {
                    const QXmlStreamAttributes p = reader.attributes();
                    url.params.append({ p.value(QLatin1String("name")).toString(),
                        p.value(QLatin1String("value")).toString() });
                }
                reader.skipCurrentElement();
            }
            urls.append(url);
        }
    }
    if (reader.hasError()) {
        // An XML error before the root was seen means the file was never a description; after it,
        // the line and reason are shown.
        file.error = root ? QStringLiteral("The description is damaged or cut short (line %1: %2).")
                                .arg(reader.lineNumber())
                                .arg(reader.errorString())
                          : QStringLiteral("The file is not a search description.");
        return file;
    }
    if (!root) {
        file.error = QStringLiteral("The file is not a search description.");
        return file;
    }

    ExchangeSite site;
    // ShortName is preferred and LongName is the fallback; "(no name)" is used when both clean to
    // nothing.
    site.name = cleanSiteName(shortName.isEmpty() ? longName : shortName);
    site.icon = image;
    const UrlElement *chosen = nullptr;
    for (const UrlElement &url : urls) {
        if (isWebPageUrl(url)) {
            chosen = &url;
            break;
        }
    }
    if (site.name.isEmpty())
        site.name = QStringLiteral("(no name)");
    // The checks run in order: a results page first, then a known encoding, then the method, and
    // the first failure gives the reason.
    if (!chosen) {
        site.refused = QStringLiteral("it gives no address for a page of results (text/html)");
    } else if (!inputEncoding.isEmpty() && !isKnownFormCharset(inputEncoding)) {
        site.refused = QStringLiteral("its input encoding %1 is unknown").arg(inputEncoding.left(40));
    } else {
        const QString method = chosen->method.toLower();
        // An empty method is taken as GET.
        if (!method.isEmpty() && method != QLatin1String("get") && method != QLatin1String("post")) {
            site.refused
                = QStringLiteral("it is searched by %1, not by GET or POST").arg(chosen->method.left(20));
        } else {
            SearchTemplateValues values;
            values.token = token;
            values.inputEncoding = canonicalFormCharset(inputEncoding);
            // Offsets replace the defaults in SearchTemplateValues only when the attribute was
            // given.
            if (!chosen->indexOffset.isEmpty())
                values.indexOffset = chosen->indexOffset;
            if (!chosen->pageOffset.isEmpty())
                values.pageOffset = chosen->pageOffset;
            const FilledSearchTemplate filled = fillSearchTemplate(
                chosen->templateText, chosen->params, method == QLatin1String("post"), values);
            if (!filled.refused.isEmpty()) {
                site.refused = filled.refused;
            } else {
                site.recipe.addressTemplate = filled.address;
                site.recipe.bodyTemplate = filled.body;
                // Whether the site posts follows from whether a body came out of the template, not
                // from the method attribute alone.
                site.recipe.post = !filled.body.isEmpty();
                site.recipe.charset = values.inputEncoding;
            }
        }
    }
    file.sites.append(site);
    return file;
}

QByteArray writeOpenSearch(
    const QString &name, const SiteRecipe &recipe, const QString &token, const QStringList &otherTokens)
{
    // A POST recipe, or any recipe with a body, cannot be written, because the description written
    // here is always GET.
    if (recipe.post || !recipe.bodyTemplate.isEmpty())
        return {};
    // An empty result means the address cannot be turned into a searchTerms template, and then no
    // file is written.
    const QString address = toSearchTermsTemplate(recipe.addressTemplate, token, otherTokens);
    if (address.isEmpty())
        return {};
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeDefaultNamespace(kNamespace);
    writer.writeStartElement(kNamespace, QStringLiteral("OpenSearchDescription"));
    // ShortName holds at most 16 characters.
    writer.writeTextElement(kNamespace, QStringLiteral("ShortName"), name.left(16));
    // The description holds the full name, which ShortName may have cut.
    writer.writeTextElement(kNamespace, QStringLiteral("Description"), name);
    writer.writeTextElement(
        kNamespace, QStringLiteral("InputEncoding"), canonicalFormCharset(recipe.charset));
    writer.writeStartElement(kNamespace, QStringLiteral("Url"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("text/html"));
    writer.writeAttribute(QStringLiteral("method"), QStringLiteral("get"));
    writer.writeAttribute(QStringLiteral("template"), address);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}
