// Helps Korvalt play a typing record back, in the application world (page scripts cannot see or
// change it). Korvalt appends the call: (action, locator). The key events themselves come from
// Korvalt as real input; this only finds things and reports where they are.
//   "check": locator is the whole record; "field" or "element" for the first thing missing, else "".
//   "focus": focuses the field and selects its text (typing then replaces it); the field's current
//            value and the count of trusted keyups so far, or null when the field is gone.
//   "enter": focuses the field for the Enter that sends it; null when the field is gone.
//   "keyups": the count of trusted keyups so far.
//   "locate": the element's centre in the viewport and the viewport's size (CSS pixels), and
//             whether a click there reaches it; null when it is gone.
//   "click": clicks the element from script, for an element out of sight.
(function (action, locator) {
    'use strict';

    if (typeof korvaltTyping === 'undefined')
        return null;
    var typing = korvaltTyping;

    if (action === 'check') {
        var fields = Array.isArray(locator.fields) ? locator.fields : [];
        for (var i = 0; i < fields.length; ++i) {
            if (!typing.findField((fields[i] && fields[i].locator) || {}))
                return 'field';
        }
        var submit = locator.submit || {};
        if (submit.how === 'click' && !typing.findElement(submit.locator))
            return 'element';
        return '';
    }
    if (action === 'keyups')
        return typing.state.keyups;
    if (action === 'focus' || action === 'enter') {
        var field = typing.findField(locator);
        if (!field)
            return null;
        field.focus();
        if (action === 'enter')
            return true;
        field.select();
        return { value: field.value, keyups: typing.state.keyups };
    }
    var element = typing.findElement(locator);
    if (!element)
        return null;
    if (action === 'click') {
        element.click();
        return true;
    }
    var box = element.getBoundingClientRect();
    var x = box.left + box.width / 2;
    var y = box.top + box.height / 2;
    var inside = box.width > 0 && box.height > 0 && x >= 0 && y >= 0 && x < window.innerWidth
        && y < window.innerHeight;
    var hit = inside ? document.elementFromPoint(x, y) : null;
    return { x: x, y: y, width: window.innerWidth, height: window.innerHeight, reachable: !!hit && (hit === element || element.contains(hit)) };
})
