// Runs in the page's own world of the top document while Korvalt learns a site, before any script
// of the page: the bodies the page's scripts send (fetch, XMLHttpRequest, beacons) are passed, as
// text, to typingrecorder.js in the application world, which alone decides whether to tell Korvalt
// (only after the user has typed into the page). A search a script sends by POST shows nowhere
// else: the engine tells a request's address and method, never its body.
//
// The functions are wrapped in proxies, so that they still look native to the page; the wrappers
// never change what is sent and never throw into the page.
(function () {
    'use strict';

    var limit = 65536;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var Custom = CustomEvent;
    var stringify = JSON.stringify;
    var target = document;

    function tell(url, body) {
        try {
            dispatch.call(target, new Custom('korvalt-body-sent', {
                detail: stringify({ url: String(url).slice(0, limit), body: String(body).slice(0, limit) })
            }));
        } catch (e) {
            // The page's answer must not depend on Korvalt's look at it.
        }
    }

    // The body as text where it can be read at once; a blob is read later.
    function report(url, body) {
        if (body === undefined || body === null)
            return;
        if (typeof body === 'string') {
            tell(url, body);
        } else if (body instanceof URLSearchParams) {
            tell(url, body.toString());
        } else if (body instanceof FormData) {
            var entries = new URLSearchParams();
            body.forEach(function (value, name) {
                if (typeof value === 'string')
                    entries.append(name, value);
            });
            tell(url, entries.toString());
        } else if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) {
            tell(url, new TextDecoder().decode(body));
        } else if (body instanceof Blob) {
            body.text().then(function (text) { tell(url, text); }, function () { });
        }
    }

    function wrap(owner, name, before) {
        var original = owner[name];
        if (typeof original !== 'function')
            return;
        owner[name] = new Proxy(original, {
            apply: function (fn, self, args) {
                try {
                    before(self, args);
                } catch (e) {
                    // As above: never in the page's way.
                }
                return Reflect.apply(fn, self, args);
            }
        });
    }

    wrap(window, 'fetch', function (self, args) {
        var input = args[0];
        var init = args[1];
        var isRequest = input instanceof Request;
        var url = isRequest ? input.url : input;
        if (init && init.body !== undefined && init.body !== null)
            report(url, init.body);
        else if (isRequest && input.method !== 'GET' && input.method !== 'HEAD')
            input.clone().text().then(function (text) { tell(url, text); }, function () { });
    });

    var addresses = new WeakMap();
    wrap(XMLHttpRequest.prototype, 'open', function (self, args) {
        addresses.set(self, args[1]);
    });
    wrap(XMLHttpRequest.prototype, 'send', function (self, args) {
        report(addresses.get(self) || '', args[0]);
    });
    wrap(Navigator.prototype, 'sendBeacon', function (self, args) {
        report(args[0], args[1]);
    });
})();
