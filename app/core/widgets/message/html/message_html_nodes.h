#pragma once

// Reading gumbo's nodes for the message readers: attributes, classes, text and the
// tags they treat alike. Internal to the message HTML readers.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <gumbo.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace message_html::detail {

// A run of text longer than this is drawn as several paragraphs: one text view lays
// out in time proportional to its length, and a view is built only when shown.
inline constexpr qsizetype kRunChars = 3000;
// A table cell keeps at most this much rich text.
inline constexpr qsizetype kCellChars = 8000;

// The content types that mark an uploaded image.
extern const QStringList kImageTypes;

QString text(const char* value);

// Visible content of our rich text: something besides tags and blanks (a picture
// counts).
bool hasVisibleContent(const QString& rich);

// Our rich text as it reads: tags dropped (an emoji's picture as its name, a line
// break as a blank), entities decoded, the chips' padding gone.
QString readableRun(const QString& rich);

QString tagName(const GumboElement& element);
std::optional<QString> attribute(const GumboElement& element, const char* name);
QStringList classesOf(const GumboElement& element);
// Whether the element's class list holds `name`, without copying it.
bool hasClassName(const GumboElement& element, std::string_view name);
bool anyAttributeValue(const GumboElement& element, const std::function<bool(const QString&)>& test);

// Blanks, tabs and line breaks as single blanks.
QString collapseSpaces(const QString& value);
bool isSafeLink(const QString& href);
bool isBlockTag(GumboTag tag);
// Elements whose content is never shown.
bool isDropped(GumboTag tag);

// Whether an address is one of the organization's uploads: its own origin (scheme,
// host and port) and a path under "/user_uploads/".
bool isOwnUpload(const QString& address, const QString& baseUrl);
// An element that is an uploaded image: marked with an image's content type, or an
// <img> whose address is one of the organization's uploads (a thumbnail since
// server 9, often without the type), or the spinner of a thumbnail still being made.
bool isUploadedImage(const GumboElement& element, const QString& baseUrl);
// Whether an uploaded image lies under `root` (not `root` itself).
bool hasUploadedImageInside(const GumboNode* root, const QString& baseUrl);

// A time as a message shows it: "Tue, 4 Jun 2024, 10:00" in local time.
QString shownTime(const QDateTime& when, const QLocale& locale);

// The TeX source the server keeps beside a formula's drawing; the formula's text
// when there is none.
QString texSource(const GumboNode* formula);

// Whether an inline picture is animated (a GIF).
bool isGifPicture(const GumboNode* picture);

// The first two distinct http(s) links worth a card, in document order.
QStringList previewLinksOf(const GumboNode* root, const QString& baseUrl);

// What a message's one-line summary reads: past the quotes a reply starts with (a
// silent mention such as "Name said:" over a blockquote) to the reply's own text;
// in a message that is only such a quote, the quote. Otherwise `root` itself.
std::vector<const GumboNode*> summaryNodes(const GumboNode* root);

}  // namespace message_html::detail
