// Runs in the application world of the top document once it has been parsed (injected at
// DocumentReady, that is at DOMContentLoaded) and tells Korvalt, with the document's address: a
// search frees the page's place among the pages loading at once then, not when its last image has
// come. The channel may come up after this runs; korvaltObjects waits for it.
(function () {
    'use strict';

    var address = location.href;
    korvaltObjects(function (objects) {
        objects.korvaltDocument.documentParsed(address);
    });
})();
