#pragma once

// The walk over one message's parsed HTML that builds its blocks. Internal to the
// message HTML readers; each kind of block is read in a file of its own.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <gumbo.h>

#include <utility>
#include <vector>

#include "core/widgets/message/html/message_html_blocks.h"

namespace message_html::detail {

class Builder {
 public:
  Builder(QString baseUrl, bool allowTable, QLocale locale = QLocale())
      : baseUrl_(std::move(baseUrl)), allowTable_(allowTable), locale_(std::move(locale)) {}

  Blocks take();
  // The inner content of a node as one rich text run (table cells).
  QString inlineOf(const GumboNode* node, int depth);
  void walk(const GumboNode* node, int depth);

 private:
  void walkChildren(const GumboNode* node, int depth);
  void appendText(const QString& value);
  void splitRun();
  void flush(BlockKind kind = BlockKind::paragraph, int level = 0, const QString& marker = {});
  QString takeMathLabel(const QString& body);
  void wrap(const GumboNode* node, int depth, const QString& open, const QString& close);
  bool applyRules(const GumboNode* node, int depth);
  bool applyRules(const GumboNode* node, int depth, const QStringList& classes);

  // Inline runs (message_html_inline.cpp).
  void inlineCode(const QString& code);
  void link(const GumboNode* node, int depth);
  void time(const GumboNode* node);
  void emoji(const GumboNode* node, const QStringList& classes);
  void mention(const GumboNode* node, const QStringList& classes);

  // Formulas (message_html_math.cpp).
  void math(const GumboNode* node, bool display);
  static QString mathRich(const GumboNode* node, int depth);

  // Lists and code blocks (message_html_lists_code.cpp).
  void list(const GumboNode* node, int depth, bool ordered);
  void walkItem(const GumboNode* item, int depth, const QString& marker);
  void emitItem(const QString& marker, bool& emitted);
  void preformatted(const GumboNode* node, int depth);
  static QString highlighted(const GumboNode* pre);

  // Quotes and spoilers (message_html_quotes.cpp).
  void quote(const GumboNode* node, int depth);
  void spoilerHeader(const GumboNode* node, int depth);
  void spoiler(const GumboNode* node, int depth);

  // Pictures, videos and files (message_html_media.cpp).
  void image(const GumboNode* node);
  bool previewImage(const GumboNode* node, const QStringList& classes);
  void upload(const GumboNode* node);

  // Tables (message_html_tables.cpp).
  void table(const GumboNode* node, int depth);

  QString baseUrl_;
  bool allowTable_;
  QLocale locale_;
  Blocks out_;
  QString run_;
  std::vector<std::pair<QString, QString>> open_;  // the inline elements open in the run
  std::vector<std::pair<QString, QString>> runMaths_;  // formulas of the run: rich text, TeX
  int splits_ = 0;
  int listDepth_ = 0;
  int preDepth_ = 0;
};

}  // namespace message_html::detail
