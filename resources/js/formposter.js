// Starts the navigation of an exact navigation from the blank page it is staged on, in the
// application world: the engine's own URL parser reads the address, as it reads a form's action,
// where a QUrl would decode some of its escapes. Korvalt appends the call: (address) for a GET,
// (address, enctype, entries) for a POST, entries being [name bytes, value bytes] pairs.
//
// A form is the only way to post from a page, and it encodes its entries itself: decoded from their
// bytes in windows-1252 and sent in that charset, they go out as exactly those bytes (see
// WebEngineBrowser::navigateExactly).
(function (address, enctype, entries) {
    'use strict';

    if (!entries) {
        // Replaced, so that going back from the result does not land on the blank page.
        location.replace(address);
        return;
    }
    var decoder = new TextDecoder('windows-1252');
    var form = document.createElement('form');
    form.method = 'post';
    form.action = address;
    form.enctype = enctype;
    form.acceptCharset = 'windows-1252';
    entries.forEach(function (entry) {
        var input = document.createElement('input');
        input.type = 'hidden';
        input.name = decoder.decode(new Uint8Array(entry[0]));
        input.value = decoder.decode(new Uint8Array(entry[1]));
        form.appendChild(input);
    });
    document.body.appendChild(form);
    form.submit();
})
