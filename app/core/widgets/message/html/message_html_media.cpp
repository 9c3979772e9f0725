// Uploaded images, outside pictures, videos and file tiles.

#include "core/widgets/message/html/message_html_builder.h"

#include <QRegularExpression>
#include <QSize>
#include <QUrl>
#include <QUrlQuery>

#include <vector>

#include "core/utils/conversions.h"
#include "core/utils/utils.h"
#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_html_nodes.h"

namespace message_html::detail {

// Adds one image block, or none when neither the parent's link nor the picture's own source gives
// an address. In the block, url is what gets drawn; original is set only when the link leads to
// something other than the drawn thumbnail.
void Builder::image(const GumboNode* node) {
  flush();
  const GumboNode* parent = node->parent;
  std::optional<QString> href;
  if (parent && parent->type == GUMBO_NODE_ELEMENT) href = attribute(parent->v.element, "href");
  const QString source = attribute(node->v.element, "src").value_or(QString()).trimmed();
  auto url = buildImageUrl(href, baseUrl_);
  // A thumbnail without a link to its upload: the thumbnail itself.
  if (!url && isOwnUpload(source, baseUrl_)) url = parseUrlWithBase(source, baseUrl_)->toString(QUrl::FullyEncoded);
  if (!url) return;
  Block block;
  block.kind = BlockKind::image;
  block.url = *url;
  // Servers from version 9 draw an upload from its thumbnail (WebP and other formats
  // the server makes); the link is the original, which may be a format we cannot read.
  if (isOwnUpload(source, baseUrl_)) {
    if (const auto thumbnail = parseUrlWithBase(source, baseUrl_);
        thumbnail && thumbnail->path().startsWith(QStringLiteral("/user_uploads/thumbnail/"))) {
      const QString drawn = thumbnail->toString(QUrl::FullyEncoded);
      // Without a usable link, url is already this thumbnail, and original stays empty.
      if (drawn != *url) {
        block.original = *url;
        block.url = drawn;
      }
    }
  }
  // The upload's name, for the tile shown when the picture cannot be read.
  block.label = parent && parent->type == GUMBO_NODE_ELEMENT ? attribute(parent->v.element, "title").value_or(QString()) : QString();
  if (block.label.trimmed().isEmpty()) {
    // With a thumbnail drawn, the name comes from the linked upload, not from the thumbnail's
    // address.
    const QUrl upload(block.original.isEmpty() ? block.url : block.original);
    block.label = upload.fileName(QUrl::FullyDecoded);
  }
  block.label = block.label.trimmed();
  // The original's size, no larger than the thumbnail's format; a size hint only: the
  // view never draws a picture past its own size.
  const auto box = extractDimensionsFromUrl(source);
  // One to five digits without a leading zero: each side is 1 to 99999, so toInt() cannot overflow
  // and no side is zero.
  static const QRegularExpression dimensions(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$"));
  const auto original = dimensions.match(attribute(node->v.element, "data-original-dimensions").value_or(QString()).trimmed());
  QSize size = box.value_or(QSize());
  if (original.hasMatch()) {
    size = QSize(original.captured(1).toInt(), original.captured(2).toInt());
    // An original of 4000x3000 with a box of 840x560 becomes 746x560; one of 300x200 fits already
    // and keeps its size.
    if (box && (size.width() > box->width() || size.height() > box->height())) size = size.scaled(*box, Qt::KeepAspectRatio);
  }
  // A default QSize is invalid, so 0 by 0 tells that no size is known.
  block.width = size.isValid() ? size.width() : 0;
  block.height = size.isValid() ? size.height() : 0;
  out_.append(block);
}

// The picture of a link that is not an upload (an image link, a video's thumbnail):
// loaded without credentials; a tap opens the link.
bool Builder::previewImage(const GumboNode* node, const QStringList& classes) {
  // Takes the first picture in document order and the first link met before it. The walk stops at
  // the picture, so a link that comes after it does not count.
  const GumboNode* link = nullptr;
  const GumboNode* picture = nullptr;
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty() && !picture) {
    const GumboNode* current = stack.back();
    stack.pop_back();
    if (current->type != GUMBO_NODE_ELEMENT) continue;
    if (current->v.element.tag == GUMBO_TAG_A && !link) link = current;
    if (current->v.element.tag == GUMBO_TAG_IMG) picture = current;
    const GumboVector& children = current->v.element.children;
    for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
  if (!link || !picture) return false;
  const QString href = attribute(link->v.element, "href").value_or(QString()).trimmed();
  QString source = attribute(picture->v.element, "src").value_or(QString()).trimmed();
  // The server's own thumbnail of an outside image needs a session: the image itself.
  if (const auto src = parseUrlWithBase(source, baseUrl_); src && src->path() == u"/thumbnail") {
    // The decoded parameter goes through the same parse and scheme check below as an address
    // written directly in the source.
    source = QUrlQuery(*src).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
  }
  const auto url = parseUrlWithBase(source, baseUrl_);
  const auto target = parseUrlWithBase(href, baseUrl_);
  // Needs a host as well as http or https. A picture that fails this rejects the whole preview; a
  // link that fails it only leaves the block without a link.
  auto web = [](const std::optional<QUrl>& u) {
    const QString scheme = u ? u->scheme().toLower() : QString();
    return u && !u->host().isEmpty() && (scheme == u"http" || scheme == u"https");
  };
  if (!web(url)) return false;
  // Flushed only once the block is certain, so a false return leaves the builder as it was and the
  // caller can treat the node another way.
  flush();
  Block block;
  block.kind = BlockKind::image;
  block.url = url->toString(QUrl::FullyEncoded);
  block.anonymous = true;
  block.link = web(target) ? target->toString(QUrl::FullyEncoded) : QString();
  block.label = attribute(link->v.element, "title").value_or(QString()).trimmed();
  if (block.label.isEmpty()) block.label = attribute(picture->v.element, "alt").value_or(QString()).trimmed();
  block.marker = classes.contains(QStringLiteral("youtube-video")) || classes.contains(QStringLiteral("embed-video"))
                     ? QStringLiteral("video")
                     : QString();
  out_.append(std::move(block));
  return true;
}

// The address stays as written in the link, not resolved against the base; routeLinkTap takes such
// "/user_uploads/" paths as downloads. The extension alone decides between a video and a file
// tile.
void Builder::upload(const GumboNode* node) {
  flush();
  Block block;
  block.url = attribute(node->v.element, "href").value_or(QString());
  block.label = collapseSpaces(wholeText(node)).trimmed();
  const auto extension = extractFileExtension(block.url);
  block.kind = extension && isVideoExtension(*extension) ? BlockKind::video : BlockKind::file;
  out_.append(block);
}

}  // namespace message_html::detail

namespace message_html {

// A path written as "/user_uploads/..." is joined to the base as it stands, before the strict
// parse could refuse it. Other relative links must resolve to an upload path, while absolute http
// and https links pass on any host.
std::optional<QString> buildImageUrl(const std::optional<QString>& link, const QString& baseUrl) {
  if (!link) return std::nullopt;
  const QString trimmed = link->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (trimmed.startsWith(QStringLiteral("/user_uploads/"))) {
    if (baseUrl.isEmpty()) return std::nullopt;
    return baseUrl + trimmed;
  }
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  // An address such as "//host/a.png" has an authority and skips this branch; with no scheme it
  // then fails the check at the end.
  if (url.scheme().isEmpty() && url.authority().isEmpty()) {
    const QUrl base(baseUrl, QUrl::StrictMode);
    if (baseUrl.isEmpty() || !base.isValid() || base.scheme().isEmpty()) return std::nullopt;
    const QUrl resolved = base.resolved(url);
    // Tested after resolving, when dot segments have been worked out: "user_uploads/1/a.png" on a
    // base without a path passes.
    if (!resolved.path().startsWith(QStringLiteral("/user_uploads/"))) return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
  }
  const QString scheme = url.scheme().toLower();
  if (scheme == u"http" || scheme == u"https") return url.toString(QUrl::FullyEncoded);
  return std::nullopt;
}

// Runs a full parse of the message just for its links; where a parse result is at hand, its
// previewLinks are the same list.
QStringList extractPreviewLinks(const QString& html, const QString& baseUrl) {
  return parseMessage(html, baseUrl).previewLinks;
}

// Expects the extension without its dot, in either case.
bool isVideoExtension(const QString& extension) {
  static const QSet<QString> extensions = {QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("m4v"),
                                           QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("avi"),
                                           QStringLiteral("3gp"), QStringLiteral("3g2"),  QStringLiteral("ts"),
                                           QStringLiteral("m2ts")};
  return extensions.contains(extension.toLower());
}

// The order matters: mentions and upload paths are recognised as text before any URL is parsed.
// What no branch takes comes back as a default LinkTap.
LinkTap routeLinkTap(const QString& link, const QString& baseUrl) {
  const QString trimmed = link.trimmed();
  if (trimmed.isEmpty()) return {};
  if (trimmed.startsWith(QStringLiteral("mention:"))) {
    bool ok = false;
    // "mention:" is 8 characters long, so "mention:42" gives the id 42; "mention:abc" fails the
    // conversion and gives a default LinkTap.
    const qint64 id = trimmed.mid(8).toLongLong(&ok);
    return ok ? LinkTap{LinkTap::Action::mention, QString::number(id)} : LinkTap{};
  }
  if (trimmed.startsWith(QStringLiteral("/user_uploads/"))) return {LinkTap::Action::download, trimmed};
  const auto url = parseUrlWithBase(trimmed, baseUrl);
  if (!url) return {};
  const QString scheme = url->scheme().toLower();
  const bool web = scheme == u"http" || scheme == u"https";
  if (web && url->path().startsWith(QStringLiteral("/user_uploads/")) && !baseUrl.isEmpty() &&
      !isExternalToBase(*url, baseUrl)) {
    // The host is dropped, so a full address on the own server gives the same kind of path as the
    // branch above, its query kept: "/user_uploads/1/a.pdf?x=1". The same path on another host
    // goes on to the launch check.
    QString path = url->path(QUrl::FullyEncoded);
    if (url->hasQuery()) path += QLatin1Char('?') + url->query(QUrl::FullyEncoded);
    return {LinkTap::Action::download, path};
  }
  if (isAllowedUrlScheme(*url, true)) return {LinkTap::Action::launch, url->toString(QUrl::FullyEncoded)};
  return {};
}

}  // namespace message_html
