// Opens the application world's web channel to Korvalt once per document; the other scripts of
// this world reach its objects through korvaltObjects(callback), which calls back once the channel
// is up. Only the top frame has a channel: in a frame the callback is never called.
var korvaltObjects = (function () {
    'use strict';

    var objects = null;
    var waiting = [];
    if (window === window.top && typeof qt !== 'undefined' && qt.webChannelTransport) {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            objects = channel.objects;
            waiting.splice(0).forEach(function (callback) { callback(objects); });
        });
    }
    return function (callback) {
        if (objects)
            callback(objects);
        else
            waiting.push(callback);
    };
})();
