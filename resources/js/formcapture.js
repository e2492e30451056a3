// Runs in the application world of every frame (page scripts cannot see it) and reports each form
// submission of the document to Korvalt: the form's method, its target address, its entry list as
// [name, value] pairs (JSON), its enctype, what decides its charset (the form's accept-charset
// and the document's charset), the address of the document the form is on, and how to find the form
// there again (its id, name, action and position among the document's forms, as JSON). Korvalt encodes the entries itself: URLSearchParams only knows UTF-8,
// and a form on a page in another charset sends its entries in that charset. The top frame
// reports through the web channel; a frame has no channel and posts its reports to the top frame
// (a page could forge such a message, but only for a navigation that really happens, and a page
// decides what its own forms send anyway).
//
// The formdata event fires for every submission (submit button, Enter, the page's own
// form.submit()), and its formData is the exact entry list, the submit button included. A page
// script that builds a FormData from a form fires it too; Korvalt pairs each report with a real
// navigation and ignores the rest.
(function () {
    'use strict';

    var bridge = null;
    var waiting = [];
    var submitters = new WeakMap();

    // Read through the prototype: a form control named "action" or "method" shadows the property.
    var formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'action').get;
    var formMethod = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'method').get;
    var formEnctype = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'enctype').get;
    var formAcceptCharset = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'acceptCharset').get;

    function deliver(report) {
        bridge.formSubmitted(report.method, report.action, report.entries, report.acceptCharset,
            report.pageCharset, report.enctype, report.formPage, report.formLocator);
    }

    // Only the top frame has the channel; a frame hands its reports up to the top frame.
    var isTop = window === window.top;
    function report(entry) {
        if (!isTop)
            window.top.postMessage({ korvaltFormCapture: entry }, '*');
        else if (bridge)
            deliver(entry);
        else
            waiting.push(entry);
    }

    if (isTop) {
        korvaltObjects(function (objects) {
            bridge = objects.korvaltFormCapture;
            waiting.splice(0).forEach(deliver);
        });
        window.addEventListener('message', function (event) {
            var entry = event.data && event.data.korvaltFormCapture;
            var fields = ['method', 'action', 'entries', 'acceptCharset', 'pageCharset', 'enctype',
                'formPage', 'formLocator'];
            if (event.source === window || !entry || fields.some(function (name) {
                return typeof entry[name] !== 'string';
            }))
                return;
            var copy = {};
            fields.forEach(function (name) { copy[name] = entry[name]; });
            report(copy);
        }, true);
    }

    // Form submission sends every line break as CR LF.
    function lineBreaks(text) {
        return text.replace(/\r\n|\r|\n/g, '\r\n');
    }

    // The submit event (absent for form.submit()) is the only one that names the button, whose
    // formaction and formmethod override the form's.
    window.addEventListener('submit', function (event) {
        submitters.set(event.target, event.submitter || null);
    }, true);

    window.addEventListener('formdata', function (event) {
        var form = event.target;
        var submitter = submitters.get(form) || null;
        submitters.delete(form);
        var method = formMethod.call(form);
        var action = formAction.call(form);
        var enctype = formEnctype.call(form);
        if (submitter) {
            if (submitter.hasAttribute('formenctype'))
                enctype = submitter.formEnctype;
            if (submitter.hasAttribute('formmethod'))
                method = submitter.formMethod;
            if (submitter.hasAttribute('formaction'))
                action = submitter.formAction;
        }
        if (method === 'dialog')
            return;
        var entries = [];
        for (var entry of event.formData) {
            var value = typeof entry[1] === 'string' ? entry[1] : entry[1].name;
            entries.push([lineBreaks(entry[0]), lineBreaks(value)]);
        }
        report({
            method: method,
            action: action,
            entries: JSON.stringify(entries),
            acceptCharset: formAcceptCharset.call(form),
            pageCharset: document.characterSet,
            enctype: enctype,
            formPage: document.URL,
            formLocator: JSON.stringify({
                id: form.getAttribute('id') || '',
                name: form.getAttribute('name') || '',
                action: formAction.call(form),
                index: Array.prototype.indexOf.call(document.forms, form)
            })
        });
    }, true);
})();
