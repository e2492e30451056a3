// Reads values of one form's fields for Korvalt, in the application world (page scripts cannot see
// or change the read). Korvalt appends the call: (locator, names). The locator is what
// formcapture.js reported of the form when it was sent: its id, its name, its action and its
// position among the document's forms; the first of these that still finds a form decides. The
// result maps each field name to the value of its first field that a submission would send; with no
// names, every hidden field (the ones a page fills in itself). null when no form is found.
//
// A FormData is not built here: its formdata event would look like a submission to formcapture.js.
(function (locator, names) {
    'use strict';

    var formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'action').get;
    var formElements = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'elements').get;
    var forms = Array.prototype.slice.call(document.forms);

    function find() {
        var byId = locator.id ? document.getElementById(locator.id) : null;
        if (byId instanceof HTMLFormElement)
            return byId;
        if (locator.name) {
            var named = forms.filter(function (form) { return form.getAttribute('name') === locator.name; });
            if (named.length > 0)
                return named[0];
        }
        if (locator.action) {
            var same = forms.filter(function (form) { return formAction.call(form) === locator.action; });
            if (same.length === 1)
                return same[0];
            if (same.length > 1)
                return same.indexOf(forms[locator.index]) >= 0 ? forms[locator.index] : same[0];
        }
        return typeof locator.index === 'number' && locator.index >= 0 ? forms[locator.index] || null : null;
    }

    var form = find();
    if (!form)
        return null;
    var values = {};
    Array.prototype.forEach.call(formElements.call(form), function (field) {
        var name = field.name;
        var type = (field.type || '').toLowerCase();
        if (!name || field.disabled || Object.prototype.hasOwnProperty.call(values, name))
            return;
        if (names.length > 0 ? names.indexOf(name) < 0 : type !== 'hidden')
            return;
        if ((type === 'checkbox' || type === 'radio') && !field.checked)
            return;
        if (type === 'submit' || type === 'button' || type === 'image' || type === 'reset' || type === 'file')
            return;
        if (typeof field.value === 'string')
            values[name] = field.value;
    });
    return values;
})
