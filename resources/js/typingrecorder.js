// Runs in the application world of the top document (page scripts can neither see it nor forge
// its input: only trusted events count) and tells Korvalt how the user may have set off a search:
// which text fields they typed into, in the order first typed, and whether they pressed Enter in
// one or clicked something. A form submitted by other means after typing (the page's own script)
// counts as Enter in the field typed last. Every Enter and click is told, the typed fields kept:
// a click on a cookie banner is told as well as the search button's that follows, and Korvalt
// keeps the one the page's answer shows to be the search. The submission that follows an Enter or
// a click straight away is not told again.
//
// What the page sends after the user typed is told too, for Korvalt to look for the typed texts in
// it: the entries of a form holding a typed field when it is submitted, and the bodies the page's
// scripts send (sentbodies.js passes them on from the page's world while Korvalt learns).
//
// korvaltTyping also serves typingplayer.js, which runs in this world to play a record back: the
// same rules find the fields again, and the count of trusted keyup events tells it when the key
// events it had sent have all been handled.
var korvaltTyping = (function () {
    'use strict';

    var textTypes = ['text', 'search', 'email', 'url', 'tel', 'number'];
    var typed = [];
    var bridge = null;
    var waiting = [];
    var state = { keyups: 0 };
    // When the last report was made: the submission an Enter or a click sets off follows at once.
    var lastReport = -Infinity;
    var submitFollowsMs = 1000;

    function isTextField(node) {
        if (node instanceof HTMLTextAreaElement)
            return true;
        return node instanceof HTMLInputElement && textTypes.indexOf(node.type) >= 0;
    }

    function textFields() {
        return Array.prototype.filter.call(document.querySelectorAll('input, textarea'), isTextField);
    }

    function clean(text) {
        return (text || '').replace(/\s+/g, ' ').trim();
    }

    // A label's own words: an enclosing label also holds the field (and a textarea's text).
    function labelText(label) {
        var copy = label.cloneNode(true);
        Array.prototype.forEach.call(copy.querySelectorAll('input, textarea, select, button'), function (control) {
            control.remove();
        });
        return clean(copy.textContent);
    }

    function labelOf(field) {
        var labels = field.labels ? Array.prototype.slice.call(field.labels) : [];
        for (var i = 0; i < labels.length; ++i) {
            var text = labelText(labels[i]);
            if (text)
                return text;
        }
        return clean(field.getAttribute('aria-label'));
    }

    function fieldLocator(field) {
        return {
            id: field.getAttribute('id') || '',
            name: field.getAttribute('name') || '',
            label: labelOf(field),
            placeholder: field.getAttribute('placeholder') || '',
            tag: field.tagName.toLowerCase(),
            type: field instanceof HTMLTextAreaElement ? 'textarea' : field.type,
            index: textFields().indexOf(field)
        };
    }

    function elementText(element) {
        var text = element instanceof HTMLInputElement ? element.value : element.innerText;
        return clean(text).slice(0, 80);
    }

    function elementLocator(element) {
        var tag = element.tagName.toLowerCase();
        return {
            id: element.getAttribute('id') || '',
            name: element.getAttribute('name') || '',
            text: elementText(element),
            tag: tag,
            index: Array.prototype.indexOf.call(document.getElementsByTagName(tag), element)
        };
    }

    // The first rule that finds a text field decides: id, a name no other text field has, the
    // label, the placeholder, the position among the text fields.
    function findField(locator) {
        var fields = textFields();
        if (locator.id) {
            var byId = document.getElementById(locator.id);
            if (byId && isTextField(byId))
                return byId;
        }
        if (locator.name) {
            var named = fields.filter(function (field) { return field.getAttribute('name') === locator.name; });
            if (named.length === 1)
                return named[0];
        }
        if (locator.label) {
            var labelled = fields.filter(function (field) { return labelOf(field) === locator.label; });
            if (labelled.length > 0)
                return labelled[0];
        }
        if (locator.placeholder) {
            var hinted = fields.filter(function (field) {
                return field.getAttribute('placeholder') === locator.placeholder;
            });
            if (hinted.length > 0)
                return hinted[0];
        }
        if (typeof locator.index === 'number' && locator.index >= 0 && locator.index < fields.length)
            return fields[locator.index];
        return null;
    }

    // id, then name, then the words on it among the elements of its tag, then its position there.
    function findElement(locator) {
        if (!locator || !locator.tag)
            return null;
        var tag = String(locator.tag).toLowerCase();
        var sameTag = function (element) { return element && element.tagName.toLowerCase() === tag; };
        if (locator.id) {
            var byId = document.getElementById(locator.id);
            if (sameTag(byId))
                return byId;
        }
        var all = Array.prototype.slice.call(document.getElementsByTagName(tag));
        if (locator.name) {
            var named = all.filter(function (element) { return element.getAttribute('name') === locator.name; });
            if (named.length === 1)
                return named[0];
        }
        if (locator.text) {
            var worded = all.filter(function (element) { return elementText(element) === locator.text; });
            if (worded.length > 0)
                return worded.indexOf(all[locator.index]) >= 0 ? all[locator.index] : worded[0];
        }
        if (typeof locator.index === 'number' && locator.index >= 0 && locator.index < all.length)
            return all[locator.index];
        return null;
    }

    // Each waiting call is [method, arguments].
    function deliver(call) {
        bridge[call[0]].apply(bridge, call[1]);
    }

    function send(method, args) {
        if (bridge)
            deliver([method, args]);
        else
            waiting.push([method, args]);
    }

    korvaltObjects(function (objects) {
        bridge = objects.korvaltTyping;
        waiting.splice(0).forEach(deliver);
    });

    function report(submit) {
        var record = JSON.stringify({
            page: document.URL,
            fields: typed.map(function (field) {
                return { value: field.value, locator: fieldLocator(field) };
            }),
            submit: submit
        });
        lastReport = performance.now();
        send('typingRecorded', [record]);
    }

    function tellSent(url, body) {
        if (typed.length > 0)
            send('bodySent', [String(url), String(body)]);
    }

    document.addEventListener('korvalt-body-sent', function (event) {
        var sent;
        try {
            sent = JSON.parse(event.detail);
        } catch (e) {
            return;
        }
        if (sent && typeof sent.url === 'string' && typeof sent.body === 'string')
            tellSent(sent.url, sent.body);
    }, true);

    function enterIn(field) {
        if (typed.indexOf(field) < 0)
            typed.push(field);
        report({ how: 'enter', field: typed.indexOf(field) });
    }

    window.addEventListener('input', function (event) {
        if (event.isTrusted && isTextField(event.target) && typed.indexOf(event.target) < 0)
            typed.push(event.target);
    }, true);

    window.addEventListener('keydown', function (event) {
        if (event.isTrusted && event.key === 'Enter' && !event.isComposing && typed.length > 0
            && isTextField(event.target) && !(event.target instanceof HTMLTextAreaElement))
            enterIn(event.target);
    }, true);

    window.addEventListener('keyup', function (event) {
        if (event.isTrusted)
            ++state.keyups;
    }, true);

    // What a click on a part of the page means: the button, link or the like it lies in; a click
    // that only moves into a field or picks an option sets nothing off.
    var triggers = 'button, input[type=submit], input[type=button], input[type=image], input[type=reset], '
        + 'a[href], [role=button]';
    var entryControls = 'input, textarea, select, option, label';
    window.addEventListener('click', function (event) {
        if (!event.isTrusted || typed.length === 0 || !(event.target instanceof Element))
            return;
        var element = event.target.closest(triggers);
        if (!element) {
            if (event.target.closest(entryControls))
                return;
            element = event.target;
        }
        report({ how: 'click', locator: elementLocator(element) });
    }, true);

    // A submission neither an Enter nor a click explained: formdata also fires for a script's
    // form.submit(), which has no submit event. formdata also tells the entries the form sends.
    function submitted(event) {
        var form = event.target;
        if (!(form instanceof HTMLFormElement) || typed.length === 0
            || !typed.some(function (field) { return field.form === form; }))
            return;
        if (event.type === 'formdata' && event.formData) {
            var entries = new URLSearchParams();
            event.formData.forEach(function (value, name) {
                if (typeof value === 'string')
                    entries.append(name, value);
            });
            tellSent(form.action, entries.toString());
        }
        if (performance.now() - lastReport > submitFollowsMs)
            report({ how: 'enter', field: typed.length - 1 });
    }
    window.addEventListener('submit', submitted, true);
    window.addEventListener('formdata', submitted, true);

    return {
        state: state,
        isTextField: isTextField,
        findField: findField,
        findElement: findElement
    };
})();
