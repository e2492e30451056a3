#pragma once

#include <QByteArray>
#include <QString>

// A result page as Launch hands it to the desktop's default web browser: its address as it was sent
// and, for a page that answers a POST, that request's body, its header lines (the body's
// Content-Type, as Browser::navigate takes them) and the charset the body's entries are encoded in.
struct LaunchRequest
{
    QString address;
    QByteArray body; // empty for a GET
    QString headers;
    QString charset;

    bool isPost() const { return !body.isEmpty(); }
};

// True when the address can go to a web browser as a QUrl: a GET whose address a QUrl gives back
// byte for byte. Any other request needs the page below to arrive as it was sent.
bool launchesAsUrl(const LaunchRequest &request);

// A small HTML page (UTF-8) that sends request as soon as a web browser opens it, in place of
// itself in the browser's history. A POST is a form of hidden fields that submits itself: the
// body's entries, decoded in the request's charset, with the form's accept-charset set to it (a
// multipart/form-data body becomes a form of that enctype). A GET replaces the page by the address.
// Without scripts the page offers a button (a link for a GET) that does the same. Every name, value
// and the address are escaped: nothing in them becomes markup or script. Empty when the address
// is no web address, or a multipart body cannot be read back into its entries.
QByteArray launchPage(const LaunchRequest &request);
