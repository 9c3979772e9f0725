#pragma once

// The metadata reader of link cards: a page's Open Graph data, read from the start
// of the page up to the end of its head, with the message reader's bounds.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace link_preview {

struct Metadata {
  QString title;
  QString description;
  QString image;  // absolute, or "" when none
  QString siteName;
  QString url;    // the page's own address (og:url), absolute, or ""

  bool isEmpty() const { return title.isEmpty() && description.isEmpty() && image.isEmpty() && siteName.isEmpty(); }
};

// What of a page is parsed: at most this many bytes, tags, and bytes of one tag.
inline constexpr qsizetype kMaxHeadBytes = 256 * 1024;
inline constexpr int kMaxHeadTags = 4096;
inline constexpr qsizetype kMaxTagBytes = 8 * 1024;

// Open Graph tags (and the title and description tags as fall-backs) of a page;
// relative addresses are resolved against `pageUrl`. Only the page's start up to
// the end of its head is parsed.
Metadata parseMetadata(const QByteArray& html, const QUrl& pageUrl);

}  // namespace link_preview
