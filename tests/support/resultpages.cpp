/*
 * Builds seven HTML result pages, each paired with a verdict and the titles and link paths a
 * reader is expected to pick out. Every page but the verification one is wrapped by page(), so
 * each carries the same menu, search form and footer links as clutter beside the real results.
 * Most fixtures also add a second cluster of links, such as facets, related searches or a popular
 * strip, that is not among the expected items.
 */
#include "resultpages.h"

namespace {

// The chrome every page of the fictional sites shares: a header with a menu, a search box, and a
// footer full of links.
QByteArray page(const char *title, const QByteArray &main, const QByteArray &extraHead = {})
{
    // title is inserted as given, and extraHead goes just before </head>, so a script placed there
    // runs with the page. The header alone adds seven links and the footer five.
    return QByteArray("<!DOCTYPE html><html><head><meta charset='utf-8'><title>") + title
        + "</title><style>body{font-family:sans-serif} .grid{display:flex;flex-wrap:wrap} "
          ".card{width:180px;margin:6px} .hidden{display:none}</style>"
        + extraHead
        + "</head><body>"
          "<header class='site-header'><a href='/'>Home</a> <nav class='main-menu'><ul>"
          "<li><a href='/books'>Books</a></li><li><a href='/music'>Music</a></li>"
          "<li><a href='/films'>Films</a></li><li><a href='/games'>Games</a></li>"
          "<li><a href='/toys'>Toys</a></li><li><a href='/help'>Help</a></li></ul></nav>"
          "<form action='/search'><input name='q'><button>Search</button></form></header>"
        + main
        + "<footer><ul class='footer-links'><li><a href='/about'>About us</a></li>"
          "<li><a href='/careers'>Careers at the company</a></li><li><a href='/privacy'>Privacy "
          "policy</a></li>"
          "<li><a href='/terms'>Terms and conditions</a></li><li><a href='/contact'>Contact the team</a></li>"
          "</ul></footer></body></html>";
}

// Both ends are inclusive: numbered("/p/%1", 1, 3) gives /p/1, /p/2 and /p/3. A from greater than
// to gives an empty list.
QStringList numbered(const QString &pattern, int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << pattern.arg(i);
    return list;
}

} // namespace

QList<ResultPageFixture> resultPageFixtures()
{
    QList<ResultPageFixture> all;

    // A table of records beside a facet sidebar with more links than the table.
    {
        QByteArray rows;
        // Six rows, each with one link. Dates run from 1850-01-01 to 1850-06-01 because the
        // single-digit i follows a literal 0.
        for (int i = 1; i <= 6; ++i)
            rows += QByteArray("<tr><td>") + QByteArray::number(i) + "</td><td><a href='/record/"
                + QByteArray::number(i) + "'>Record of the parish register number " + QByteArray::number(i)
                + "</a></td><td>1850-0" + QByteArray::number(i)
                + "-01</td><td>Baptism, St Mary's church, entry by the curate</td></tr>";
        QByteArray facets;
        // Twelve facet links against six record links, so the sidebar holds the larger group of
        // links while the table holds the expected items. The counts shown are i times 3, for
        // example Parish 4 (12).
        for (int i = 1; i <= 12; ++i)
            facets += QByteArray("<li><a href='/facet/") + QByteArray::number(i) + "'>Parish "
                + QByteArray::number(i) + " (" + QByteArray::number(i * 3) + ")</a></li>";
        // Titles and paths are listed in row order, 1 to 6, the order the rows appear in the
        // table.
        all.append({ "records table with facets", "/records",
            page("Records",
                "<div class='layout'><aside class='facets'><h3>Refine</h3><ul>" + facets
                    + "</ul></aside><main><h1>6 records</h1><table "
                      "class='records'><thead><tr><th>#</th><th>Record</th>"
                      "<th>Date</th><th>Notes</th></tr></thead><tbody>"
                    + rows + "</tbody></table></main></div>"),
            Verdict::Results, numbered(QStringLiteral("Record of the parish register number %1"), 1, 6),
            numbered(QStringLiteral("/record/%1"), 1, 6) });
    }

    // A grid of product cards with a sponsored card and a "you may also like" strip.
    {
        // The sponsored card comes first and shares the card class, yet its title is not among the
        // expected items.
        QByteArray cards
            = "<div class='card sponsored'><span class='label'>Sponsored</span>"
              "<a href='/ad/1'><img alt='Advert lamp'></a><h3><a href='/ad/1'>Brilliant advert lamp</a></h3>"
              "<span class='price'>$9</span></div>";
        // Each of the eight cards links twice to /p/i, by image and by heading, and once to the
        // cart. Only the heading text and /p/i are expected.
        for (int i = 1; i <= 8; ++i)
            cards += QByteArray("<div class='card'><a href='/p/") + QByteArray::number(i)
                + "'><img alt='Lamp " + QByteArray::number(i) + "'></a><h3><a href='/p/"
                + QByteArray::number(i) + "'>Desk lamp model " + QByteArray::number(i)
                + "</a></h3><span class='price'>$" + QByteArray::number(20 + i)
                + ".00</span> <a href='/cart?add=" + QByteArray::number(i) + "'>Add to cart</a></div>";
        QByteArray also;
        // Six more cards with the same card class sit in a second grid, and none of them is
        // expected.
        for (int i = 1; i <= 6; ++i)
            also += QByteArray("<div class='card'><h3><a href='/also/") + QByteArray::number(i)
                + "'>Matching shade " + QByteArray::number(i)
                + "</a></h3><span class='price'>$5</span></div>";
        // The expected items are the eight model cards in order, skipping the sponsored card ahead
        // of them.
        all.append({ "product grid with sponsored card and strip", "/shop",
            page("Shop: lamp",
                "<main><h1>Results for lamp</h1><div class='grid results'>" + cards
                    + "</div><h2>You may also like</h2><div class='grid'>" + also + "</div></main>"),
            Verdict::Results, numbered(QStringLiteral("Desk lamp model %1"), 1, 8),
            numbered(QStringLiteral("/p/%1"), 1, 8) });
    }

    // An ordered list of articles with snippets, then "related searches" and pagination.
    {
        QByteArray articles;
        // Each link carries a query string, while the expected paths list /article/i without it.
        for (int i = 1; i <= 5; ++i)
            articles += QByteArray("<li><a href='/article/") + QByteArray::number(i)
                + "?utm_source=search'>Tidal energy in the North Sea, part " + QByteArray::number(i)
                + "</a><p>A long report on tidal turbines, their output and what the fishermen of the coast "
                  "make of them.</p></li>";
        QByteArray related;
        // Eight related-search links outnumber the five articles.
        for (int i = 1; i <= 8; ++i)
            related += QByteArray("<li><a href='/search?q=tidal+") + QByteArray::number(i) + "'>tidal power "
                + QByteArray::number(i) + "</a></li>";
        // The pagination adds seven more links, with ?p=2 appearing twice, once as 2 and once as
        // Next.
        all.append({ "article list with related searches", "/news",
            page("News search",
                "<div id='content'><ol class='articles'>" + articles + "</ol><h2>Related searches</h2><ul>"
                    + related
                    + "</ul><div class='pagination'><a href='?p=1'>1</a> <a href='?p=2'>2</a> <a "
                      "href='?p=3'>3</a> "
                      "<a href='?p=4'>4</a> <a href='?p=5'>5</a> <a href='?p=6'>6</a> <a "
                      "href='?p=2'>Next</a></div></div>"),
            Verdict::Results, numbered(QStringLiteral("Tidal energy in the North Sea, part %1"), 1, 5),
            numbered(QStringLiteral("/article/%1"), 1, 5) });
    }

    // Items nested several divs deep, each with secondary links (author, category, share).
    {
        QByteArray items;
        // Each item nests its title link three divs deep and carries three more links, to its
        // author, its category and sharing. Only the title link is expected, and the category link
        // is the same for all four items.
        for (int i = 1; i <= 4; ++i)
            items += QByteArray("<div class='result-item'><div class='inner'><div class='body'><h2 "
                                "class='title'><a href='/doc/")
                + QByteArray::number(i) + "'>Minutes of the council meeting of week " + QByteArray::number(i)
                + "</a></h2><div class='meta'>by <a href='/author/" + QByteArray::number(i)
                + "'>Clerk</a> in <a href='/cat/minutes'>Minutes</a>"
                  "</div><div class='text'>The council discussed the harbour wall, the library's hours and "
                  "the budget.</div>"
                  "<div class='share'><a href='/share?d="
                + QByteArray::number(i) + "'>Share</a></div></div></div></div>";
        all.append({ "nested items with secondary links", "/council",
            page("Council documents",
                "<main><div class='results-wrap'><div class='list'>" + items + "</div></div></main>"),
            Verdict::Results, numbered(QStringLiteral("Minutes of the council meeting of week %1"), 1, 4),
            numbered(QStringLiteral("/doc/%1"), 1, 4) });
    }

    // A list a script fills after a fetch, a while after the page has loaded.
    all.append({ "list rendered by script", "/spa",
        page("Catalogue", "<main><div id='app'>Loading…</div></main>",
            "<script>addEventListener('load', () => setTimeout(() => {"
            "const list = document.createElement('ul'); list.className = 'hits';"
            "for (let i = 1; i <= 3; ++i) { const li = document.createElement('li');"
            "li.innerHTML = `<a href='/title/${i}'>Catalogue title number ${i}</a> <span>Published by the "
            "press, second edition</span>`;"
            "list.appendChild(li); }"
            "const app = document.getElementById('app'); app.textContent = ''; app.appendChild(list); }, "
            "400));</script>"),
        Verdict::Results, numbered(QStringLiteral("Catalogue title number %1"), 1, 3),
        numbered(QStringLiteral("/title/%1"), 1, 3) });

    // An empty result page that keeps its chrome: a popular-items strip and the menus.
    {
        QByteArray popular;
        // Five popular-item cards with links still sit on the page, yet the verdict is NoResults,
        // with empty titles and paths.
        for (int i = 1; i <= 5; ++i)
            popular += QByteArray("<div class='card'><h3><a href='/popular/") + QByteArray::number(i)
                + "'>Best-selling item " + QByteArray::number(i)
                + "</a></h3><p>Loved by our customers every season</p></div>";
        all.append({ "empty page with chrome", "/empty",
            page("Shop: zqxjkv",
                "<main><h1>Sorry, we couldn't find any products matching \"zqxjkv\"</h1>"
                "<div class='grid'>"
                    + popular + "</div></main>"),
            Verdict::NoResults, {}, {} });
    }

    // A verification page in place of results.
    all.append({ "verification page", "/wall",
        "<!DOCTYPE html><html><head><title>Just a moment...</title></head><body><h1>Checking your browser "
        "before accessing shop.test</h1><p>This process is automatic.</p><a href='/help'>Why am I seeing "
        "this?</a>"
        "</body></html>",
        Verdict::Blocked, {}, {} });

    // Fixtures come back in the order built, seven in all; the script-filled and verification
    // pages are appended directly, without a block of their own.
    return all;
}
