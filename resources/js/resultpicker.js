// Lets the user pick the result list by clicking one result in the page: the next click is kept
// from the page (no link followed, no script of the page told), and the clicked element's nearest
// ancestor that has siblings of its own shape holding links is taken as one item of the list.
// The answer waits in window.__korvaltPicked (JSON {container, item}, or {} when nothing fits);
// Escape gives up ({"cancelled": true}). Needs the reader's helpers (resultitems.js run first).
(function () {
    'use strict';
    const tools = window.__korvaltResultTools;
    if (!tools)
        return false;
    window.__korvaltPicked = null;
    if (window.__korvaltPickCleanup)
        window.__korvaltPickCleanup();
    const hasLink = (el) => el.matches('a[href]') || !!el.querySelector('a[href]');
    const done = (answer) => {
        window.__korvaltPickCleanup();
        window.__korvaltPicked = JSON.stringify(answer);
    };
    const onClick = (event) => {
        event.preventDefault();
        event.stopImmediatePropagation();
        let node = event.target.nodeType === 1 ? event.target : event.target.parentElement;
        for (; node && node !== document.body; node = node.parentElement) {
            const parent = node.parentElement;
            if (!parent)
                break;
            const shape = tools.shape(node);
            const alike = Array.from(parent.children).filter((c) => tools.shape(c) === shape && hasLink(c));
            if (alike.length >= 2 && hasLink(node)) {
                done({ container: tools.pathOf(parent), item: shape });
                return;
            }
        }
        done({});
    };
    const onKey = (event) => {
        if (event.key === 'Escape') {
            event.preventDefault();
            done({ cancelled: true });
        }
    };
    window.__korvaltPickCleanup = () => {
        document.removeEventListener('click', onClick, true);
        document.removeEventListener('keydown', onKey, true);
        document.documentElement.style.cursor = '';
        window.__korvaltPickCleanup = null;
    };
    document.addEventListener('click', onClick, true);
    document.addEventListener('keydown', onKey, true);
    document.documentElement.style.cursor = 'crosshair';
    return true;
})()
