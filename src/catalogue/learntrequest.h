#pragma once

#include <QString>

#include <functional>

// A site's request as learnt (or as edited): what a search run sends it, in template form.
struct LearntRequest
{
    QString addressTemplate;
    QString bodyTemplate; // a form POST when not empty, else a GET
    QString loginAddress; // the login step sent before each search; none when empty
    QString loginBody;
    QString charset; // how the form is encoded, when known; empty when not
};

// The request a search run builds from templates for one sample term in every search field.
struct RequestPreview
{
    QString address;
    QString body;
};

// Builds a preview the way the search run builds requests. The catalogue cannot build requests
// itself (that is the search run's), so the main window hands one in.
using RequestPreviewer = std::function<RequestPreview(
    const QString &addressTemplate, const QString &bodyTemplate, const QString &charset)>;

// The term a preview fills in.
inline const QString kPreviewTerm = QStringLiteral("red shoes");

// The request in readable form: method, address, body (and its fields one a line), charset, the
// login step, and, with a previewer, the exact request for kPreviewTerm. Plain text.
QString describeLearntRequest(const LearntRequest &request, const RequestPreviewer &preview = {});
