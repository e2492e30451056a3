// Reads a settled result page: finds its main list of results with no selector written for the
// site, and returns each item's title (its main link's text), absolute link and a short snippet,
// with the page's title and visible text. Runs in Korvalt's own script world; it changes nothing
// in the page.
//
// Called as (pattern, maxItems, reveal): pattern is the list found on this site before ({container,
// item}), tried first; null to look afresh. With reveal (a position from 1), the page is scrolled to
// that item and the item outlined until the next reveal; with reveal -1 every item is outlined (the
// learning dialog shows what was found): the only changes made, at the user's asking. Each call
// also leaves its helpers in this world (window.__korvaltResultTools) for picking a list by hand.
// Answers
//   {title, text, items: [{title, url, snippet}], pattern: {container, item} | null, patternKept}.
//
// How the main list is told from the rest of the page: every link's ancestors are grouped by their
// parent and their own shape (tag and stable class names); a group of three or more siblings of one
// shape that each hold a link is a candidate list. Candidates are ranked by how many items they
// hold, how much text each item carries beyond its link (results have snippets, menus do not), how
// much of the page they cover, and where they stand: lists inside navigation, headers, footers,
// sidebars, facets, pagination, "related" or "you may also like" sections, or made of numbers only,
// rank far below. Sponsored rows are left out of the winner.
(function (pattern, maxItems, reveal) {
    'use strict';
    const doc = document;
    const body = doc.body;
    const answer = { title: doc.title || '', text: '', items: [], pattern: null, patternKept: false };
    if (!body)
        return answer;
    answer.text = (body.innerText || '').slice(0, 20000);
    const limit = Math.max(1, Math.min(maxItems || 500, 2000));

    const asideWords = /(^|[^a-z])(nav|navbar|navigation|menu|menubar|facets?|filters?|refine(ment)?s?|breadcrumbs?|pagination|pager|paging|pages|footer|header|masthead|sidebar|aside|related|recommend(ed|ations?)?|also|suggest(ed|ions?)?|sponsor(ed)?|ads?|advert(s|isement)?|promo(tions?)?|carousel|banner|cookies?|consent|social|share|sharing|tags?|toolbar|tabs|popular|trending|similar|others?|more-like|people-also|top-?sellers?|recently-viewed|widget)([^a-z]|$)/i;
    const sponsoredWords = /^(sponsored|ad|ads|advertisement|anzeige|promoted|gesponsert|annonce|patrocinado)\b/i;
    const sponsoredClass = /(^|[^a-z])(sponsor(ed)?|advert(isement)?|ad-?(slot|unit|item|result)|promoted|is-ad)([^a-z]|$)/i;
    const unstableClass = /\d|^(active|selected|current|odd|even|first|last|hover|focus|open|visible|hidden|show|lazy|loaded)$/i;

    const classText = (el) => (typeof el.className === 'string' ? el.className : (el.getAttribute && el.getAttribute('class')) || '');
    const shape = (el) => {
        const classes = classText(el).split(/\s+/).filter((c) => c && !unstableClass.test(c)).sort();
        return el.tagName + (classes.length ? '.' + classes.join('.') : '');
    };
    // Asked of many elements more than once: each answer is kept for this read.
    const shownCache = new Map();
    const shown = (el) => {
        let answer = shownCache.get(el);
        if (answer === undefined) {
            answer = el.getClientRects().length > 0;
            if (answer) {
                const style = getComputedStyle(el);
                answer = style.visibility !== 'hidden' && style.display !== 'none' && Number(style.opacity) !== 0;
            }
            shownCache.set(el, answer);
        }
        return answer;
    };
    const webLink = (a) => /^https?:/i.test(a.href || '');
    const linkText = (a) => {
        const text = (a.innerText || a.textContent || '').replace(/\s+/g, ' ').trim();
        if (text)
            return text;
        const img = a.querySelector('img[alt]');
        return ((img && img.getAttribute('alt')) || a.getAttribute('aria-label') || a.getAttribute('title') || '').trim();
    };
    // Whether el or an ancestor up to the body is navigation or a side part of the page.
    const asideCache = new Map();
    const isAside = (el) => {
        const trail = [];
        let found = false;
        for (let node = el; node && node !== body && node.nodeType === 1; node = node.parentElement) {
            if (asideCache.has(node)) {
                found = asideCache.get(node);
                break;
            }
            trail.push(node);
            const tag = node.tagName;
            const role = (node.getAttribute('role') || '').toLowerCase();
            if (tag === 'NAV' || tag === 'HEADER' || tag === 'FOOTER' || tag === 'ASIDE' || role === 'navigation'
                || role === 'banner' || role === 'contentinfo' || role === 'complementary' || role === 'menu'
                || role === 'menubar' || role === 'tablist'
                || asideWords.test(node.id || '') || asideWords.test(classText(node))
                || asideWords.test(node.getAttribute('aria-label') || '')) {
                found = true;
                break;
            }
        }
        for (const node of trail)
            asideCache.set(node, found);
        return found;
    };
    // Whether el stands in the page's main part.
    const inMain = (el) => !!el.closest('main, [role=main], #main, #content, #results, #search, .results, .search-results, #search-results');
    // A heading just before the list names it: "Related searches", "You may also like".
    const headedAside = (container) => {
        let before = container.previousElementSibling;
        for (let steps = 0; before && steps < 2; ++steps, before = before.previousElementSibling) {
            if (/^H[1-6]$/.test(before.tagName) || before.getAttribute('role') === 'heading') {
                return /related|also like|also bought|similar|recommend|popular|trending|suggest|sponsored|people also/i
                    .test(before.innerText || '');
            }
        }
        return false;
    };

    // The item's main link: the one in a heading, else the one with the longest text.
    const mainLinkCache = new Map();
    const mainLink = (item) => {
        if (!mainLinkCache.has(item))
            mainLinkCache.set(item, findMainLink(item));
        return mainLinkCache.get(item);
    };
    const findMainLink = (item) => {
        const links = Array.from(item.tagName === 'A' ? [item] : item.querySelectorAll('a[href]')).filter(webLink);
        if (!links.length)
            return null;
        const headed = links.find((a) => a.closest('h1, h2, h3, h4, h5, h6, [role=heading]') && linkText(a));
        if (headed)
            return headed;
        let best = null;
        let bestLength = -1;
        for (const a of links) {
            const length = linkText(a).length;
            if (length > bestLength) {
                best = a;
                bestLength = length;
            }
        }
        return best;
    };
    const isSponsored = (item) => {
        if (sponsoredClass.test(classText(item)) || item.hasAttribute('data-ad') || item.hasAttribute('data-sponsored'))
            return true;
        const marker = item.querySelector('[class*=sponsor], [class*=Sponsor], [aria-label*=Sponsor], [data-sponsored], [data-ad]');
        if (marker)
            return true;
        return sponsoredWords.test((item.innerText || '').trim());
    };
    const itemOf = (el) => {
        const a = mainLink(el);
        if (!a)
            return null;
        const title = linkText(a) || ((el.querySelector('h1, h2, h3, h4, h5, h6') || {}).innerText || '').trim();
        const all = (el.innerText || '').replace(/\s+/g, ' ').trim();
        let snippet = all;
        if (title) {
            const at = all.indexOf(title);
            snippet = at >= 0 ? (all.slice(0, at) + ' ' + all.slice(at + title.length)) : all;
        }
        snippet = snippet.replace(/\s+/g, ' ').trim().slice(0, 400);
        return { title: title.slice(0, 600), url: a.href, snippet };
    };
    const pathOf = (el) => {
        const steps = [];
        for (let node = el; node && node.nodeType === 1 && node !== doc.documentElement; node = node.parentElement) {
            if (node.id && !/\d{3,}/.test(node.id)) {
                steps.unshift('#' + CSS.escape(node.id));
                return steps.join(' > ');
            }
            const parent = node.parentElement;
            const index = parent ? Array.prototype.indexOf.call(parent.children, node) + 1 : 1;
            steps.unshift(node.tagName.toLowerCase() + ':nth-child(' + index + ')');
        }
        return steps.join(' > ');
    };
    const membersOf = (container, itemShape) =>
        Array.from(container.children).filter((child) => shape(child) === itemShape);
    const collect = (members) => {
        const items = [];
        for (const member of members) {
            if (items.length >= limit)
                break;
            if (!shown(member) || isSponsored(member))
                continue;
            const item = itemOf(member);
            if (item && item.url) {
                items.push(item);
                if (reveal === items.length)
                    revealItem(member);
                if (reveal === -1)
                    markItem(member);
            }
        }
        return items;
    };
    function markItem(element) {
        window.__korvaltMarked = window.__korvaltMarked || [];
        window.__korvaltMarked.push({ element, outline: element.style.outline });
        element.style.outline = '2px solid #f4b400';
    }
    if (reveal === -1) {
        for (const marked of window.__korvaltMarked || [])
            marked.element.style.outline = marked.outline;
        window.__korvaltMarked = [];
    }
    function revealItem(element) {
        const marked = window.__korvaltShownItem;
        if (marked && marked.element)
            marked.element.style.outline = marked.outline;
        window.__korvaltShownItem = { element, outline: element.style.outline };
        element.style.outline = '3px solid #f4b400';
        element.scrollIntoView({ block: 'center' });
    }

    window.__korvaltResultTools = { shape, pathOf, webLink };

    // A list found on this site before, when the page still has it.
    if (pattern && pattern.container && pattern.item) {
        let container = null;
        try {
            container = doc.querySelector(pattern.container);
        } catch (e) {
            container = null;
        }
        if (container) {
            const items = collect(membersOf(container, pattern.item));
            if (items.length) {
                answer.items = items;
                answer.pattern = { container: pattern.container, item: pattern.item };
                answer.patternKept = true;
                return answer;
            }
        }
    }

    // Groups of siblings of one shape that hold links: container -> shape -> members.
    const groups = new Map();
    const anchors = doc.querySelectorAll('a[href]');
    const seen = new Set();
    let looked = 0;
    for (const a of anchors) {
        if (++looked > 5000)
            break;
        if (!webLink(a))
            continue;
        let node = a;
        for (let depth = 0; depth < 8 && node && node !== body; ++depth) {
            const parent = node.parentElement;
            if (!parent)
                break;
            const key = shape(node);
            let byShape = groups.get(parent);
            if (!byShape) {
                byShape = new Map();
                groups.set(parent, byShape);
            }
            let members = byShape.get(key);
            if (!members) {
                members = new Set();
                byShape.set(key, members);
            }
            members.add(node);
            seen.add(node);
            node = parent;
        }
    }

    const pageArea = Math.max(1, body.scrollWidth * Math.max(body.scrollHeight, innerHeight));
    let best = null;
    for (const [container, byShape] of groups) {
        for (const [itemShape, members] of byShape) {
            if (members.size < 2)
                continue;
            const list = Array.from(members).filter(shown);
            if (list.length < 2)
                continue;
            let titles = 0;
            let withSnippet = 0;
            let numeric = 0;
            let targets = 0;
            let area = 0;
            let top = Infinity;
            for (const member of list) {
                const a = mainLink(member);
                const title = a ? linkText(a) : '';
                titles += Math.min(title.length, 80);
                if (/^[\d\s.,«»‹›<>|…-]*$/.test(title) || title.length <= 2)
                    numeric += 1;
                const text = (member.innerText || '').replace(/\s+/g, ' ').trim();
                if (text.length - title.length >= 20)
                    withSnippet += 1;
                const hrefs = new Set();
                for (const link of member.querySelectorAll('a[href]'))
                    hrefs.add(link.href);
                if (member.tagName === 'A')
                    hrefs.add(member.href);
                targets += hrefs.size;
                const box = member.getBoundingClientRect();
                area += box.width * box.height;
                top = Math.min(top, box.top + scrollY);
            }
            const n = list.length;
            const meanTitle = titles / n;
            const meanTargets = targets / n;
            let aside = false;
            let score = Math.pow(n, 0.6) * Math.sqrt(Math.max(meanTitle, 1)) * (1 + 2 * withSnippet / n)
                * (0.5 + Math.min(area / pageArea, 0.6));
            if (numeric / n > 0.5) {
                score *= 0.02; // pagination, ratings, page numbers
                aside = true;
            }
            if (meanTargets > 6)
                score *= 0.2; // rows of many items: the items are further down
            if (isAside(container)) {
                score *= 0.05;
                aside = true;
            }
            if (headedAside(container)) {
                score *= 0.1;
                aside = true;
            }
            if (inMain(container))
                score *= 1.5;
            if (list.some(isSponsored) && list.filter(isSponsored).length === n)
                score *= 0.05;
            // Of two lists, the one higher up the page is more likely the answer.
            score *= 1 / (1 + Math.max(0, top) / 4000);
            if (!best || score > best.score)
                best = { container, itemShape, score, aside };
        }
    }
    // Menus, footers and "related" lists alone are no result list: the page lists nothing (yet).
    if (!best || best.aside)
        return answer;
    answer.items = collect(membersOf(best.container, best.itemShape));
    answer.pattern = { container: pathOf(best.container), item: best.itemShape };
    return answer;
})
