// The search description the document links, as an absolute address; "" when it links none.
(function () {
    for (const link of document.querySelectorAll('link[rel][type][href]')) {
        const rels = link.rel.toLowerCase().split(/\s+/);
        if (rels.includes('search') && link.type.trim().toLowerCase() === 'application/opensearchdescription+xml')
            return link.href;
    }
    return '';
})()
