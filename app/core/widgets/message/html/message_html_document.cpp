/*
 * Turns a message's HTML into blocks and feeds them to a list model in steps, so that views can be
 * made without holding up the window. A new content, id or locale leads to rebuild(), which either
 * shows blocks at once or clears the old state and posts a read that ends in show(). From there
 * publish() cuts the blocks to the budget and grow() passes them to the model over several turns
 * of the event loop. Two counters, generation_ and growth_, let a late callback see that it is
 * outdated. The model compares old rows with new ones to keep views where it can. The remaining
 * methods answer the views' questions about tables, links and drawn text without changing any of
 * this.
 */
#include "core/widgets/message/html/message_html_document.h"

#include <QColor>
#include <QFontMetricsF>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "core/config/app_constants.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "i18n/locale_settings.h"

MessageHtmlDocument::MessageHtmlDocument(QObject* parent) : QObject(parent) {
  // Times are written in the app's language.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, [this] {
    // The locale is part of what a read is keyed by, so rebuild() looks up or reads the body
    // afresh; bodies without a time keep their blocks.
    if (content_.contains(QStringLiteral("<time"))) rebuild();
  });
}

MessageHtmlDocument::~MessageHtmlDocument() = default;

void MessageHtmlDocument::setContent(const QString& content) {
  if (content == content_) return;
  content_ = content;
  Q_EMIT contentChanged();
  rebuild();
}

// With unchanged content this mostly finds the same message again, yet a budget widened by
// showMore() goes back to the first one, so a recycled row starts collapsed.
void MessageHtmlDocument::setMessageId(double id) {
  if (qint64(id) == messageId_) return;
  messageId_ = qint64(id);
  Q_EMIT contentChanged();
  rebuild();
}

namespace {

// What the views of one turn of the event loop may cost: a larger message grows
// over the next turns, so the window keeps drawing while its views are made.
constexpr int kStepCost = 16;

// The plain text that stands in for a body being read: more than a collapsed body
// shows, taken from the start of the HTML only, so the window's thread reads little.
constexpr qsizetype kPlaceholderChars = 2000;
constexpr qsizetype kPlaceholderInput = 64 * 1024;

// One shared instance, so show() sees by its pointer that one blank body follows another and
// leaves the model alone.
std::shared_ptr<const message_html::Message> emptyMessage() {
  static const auto empty = std::make_shared<const message_html::Message>();
  return empty;
}

}  // namespace

void MessageHtmlDocument::rebuild() {
  const QString baseUrl = AppConstants::baseUrl.trimmed();
  const QLocale locale = LocaleSettings::instance().qtLocale();
  // A recycled row sets the content and the id one after the other: blocks depend on
  // the content only, so the step between (old id, new content) reads nothing twice.
  if (reading_ && readHtml_ == content_ && readBaseUrl_ == baseUrl && readLocale_ == locale) return;
  // A read still in flight is for an earlier content: its answer is dropped.
  const quint64 generation = ++generation_;
  // A blank body needs no read. A null result here means the content is neither blank nor cached.
  auto message = content_.trimmed().isEmpty() ? emptyMessage()
                                              : message_html::findCachedMessage(0, content_, baseUrl, locale);
  if (message) {
    // Blocks go in before reading turns false, so whoever reacts to readingChanged already finds
    // them. The read's callback keeps the same order.
    show(std::move(message));
    setReading(false, QString());
    return;
  }
  // Nothing of the earlier content is shown while this one is read. The views keep
  // its blocks, hidden, so the new ones update them in place.
  message_.reset();
  budget_ = message_html::kBlockBudget;
  previewLinks_.clear();
  truncated_ = false;
  shown_.clear();
  pieces_.clear();
  // Outdates a growth step still waiting in the event loop; it would otherwise run against the
  // emptied pieces.
  ++growth_;
  built_ = 0;
  if (building_) {
    building_ = false;
    Q_EMIT buildingChanged();
  }
  // These must be set before the read is posted: the early return above compares them, and the
  // posted step reads them instead of copies of its own. Whatever replaces them also raises
  // generation_, so a step that passes its check finds its own values.
  readHtml_ = content_;
  readBaseUrl_ = baseUrl;
  readLocale_ = locale;
  setReading(true, message_html::plainText(content_.left(kPlaceholderInput), kPlaceholderChars, nullptr, true));
  Q_EMIT blocksChanged();
  // Started on the next turn, so content replaced right away is never read.
  QTimer::singleShot(0, this, [this, generation] {
    if (generation != generation_) return;
    message_html::readMessage(readHtml_, readBaseUrl_, readLocale_, this,
                              [this, generation](std::shared_ptr<const message_html::Message> read) {
                                // Checked a second time because the content may have changed while
                                // the body was being read.
                                if (generation != generation_) return;
                                show(read ? std::move(read) : emptyMessage());
                                setReading(false, QString());
                              });
  });
}

// Ending a read also lets go of the body and address it was keyed by, even when nothing visible
// changes and no signal follows.
void MessageHtmlDocument::setReading(bool reading, const QString& placeholder) {
  if (!reading) {
    readHtml_.clear();
    readBaseUrl_.clear();
  }
  if (reading == reading_ && placeholder == placeholder_) return;
  reading_ = reading;
  placeholder_ = placeholder;
  Q_EMIT readingChanged();
}

// Needs a message that is not null. Messages are compared by pointer, and the same one is
// published again only if its budget had grown.
void MessageHtmlDocument::show(std::shared_ptr<const message_html::Message> message) {
  if (message == message_ && budget_ == message_html::kBlockBudget) return;
  message_ = std::move(message);
  budget_ = message_html::kBlockBudget;
  previewLinks_ = message_->previewLinks;
  built_ = 0;
  publish();
}

// Cuts again from the whole message each time, so a block shown in part before can now come out
// longer. built_ is kept, only clamped: with 10 pieces built and 14 now, growth goes on from the
// tenth instead of starting over.
void MessageHtmlDocument::publish() {
  shown_ = message_html::limitBlocks(message_->blocks, budget_, &truncated_);
  message_html::capNesting(shown_, message_html::kMaxNesting);
  pieces_ = message_html::splitQuotes(shown_, kStepCost);
  built_ = std::min(built_, pieces_.size());
  grow();
  Q_EMIT blocksChanged();
}

void MessageHtmlDocument::grow() {
  qsizetype next = built_;
  for (int spent = 0; next < pieces_.size(); ++next) {
    const int cost = message_html::blockCost(pieces_[next]);
    // The first piece of a step is taken whatever it costs, or a piece above kStepCost would stall
    // the growth. Pieces costing 10, 5 and 4 give a step of 15, and the third waits for the next
    // turn since 19 exceeds 16.
    if (next > built_ && spent + cost > kStepCost) break;
    spent += cost;
  }
  setBuilt(next);
  if (!building_) return;
  // growth_ is captured after setBuilt() has raised it; captured earlier, the step would find
  // itself outdated and growth would stop.
  QTimer::singleShot(0, this, [this, growth = growth_] {
    if (growth == growth_) grow();
  });
}

void MessageHtmlDocument::setBuilt(qsizetype built) {
  ++growth_;
  built_ = built;
  // The model gets the whole prefix every time, not just the new pieces; rows that are equal stay
  // untouched there.
  blockModel_.show(built_ == pieces_.size() ? pieces_ : pieces_.mid(0, built_));
  if (building_ != (built_ < pieces_.size())) {
    building_ = !building_;
    Q_EMIT buildingChanged();
  }
}

QVariantList MessageHtmlDocument::blocks() const {
  QVariantList list;
  list.reserve(shown_.size());
  for (const auto& block : shown_) list.append(block.toVariant());
  return list;
}

QVariant MessageHtmlBlockModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::UserRole || !index.isValid() || index.row() >= rows_.size()) return {};
  return rows_[index.row()].value;
}

QHash<int, QByteArray> MessageHtmlBlockModel::roleNames() const { return {{Qt::UserRole, "modelData"}}; }

namespace {

// Views of these kinds hold state of the block they were made for.
bool keepsState(int kind) {
  using message_html::BlockKind;
  // A spare row's -1 matches none of the cases and so counts as holding no state.
  switch (BlockKind(kind)) {
    case BlockKind::spoilerHeader:
    case BlockKind::spoiler:
    case BlockKind::table:
    case BlockKind::image:
    case BlockKind::video:
    case BlockKind::file: return true;
    default: return false;
  }
}

// The position in the list is cast back to BlockKind by keepsState(), so the names must stand in
// the order of that enum. An unknown name is treated as the first entry.
int kindOf(const QString& name) {
  static const QStringList names = {QStringLiteral("paragraph"), QStringLiteral("heading"), QStringLiteral("listItem"),
                                    QStringLiteral("code"),      QStringLiteral("quote"),   QStringLiteral("divider"),
                                    QStringLiteral("spoilerHeader"), QStringLiteral("spoiler"), QStringLiteral("table"),
                                    QStringLiteral("image"),     QStringLiteral("video"),   QStringLiteral("file")};
  return int(std::max<qsizetype>(0, names.indexOf(name)));
}

// Spare rows share one value, so a row that stays spare compares equal and signals nothing.
const QVariant& spareValue() {
  static const QVariant value = QVariantMap{{QStringLiteral("kind"), QStringLiteral("none")}};
  return value;
}

}  // namespace

void MessageHtmlBlockModel::show(const QList<message_html::Block>& blocks) {
  QList<Row> next;
  next.reserve(blocks.size());
  for (const auto& block : blocks) next.append(Row{int(block.kind), block.toVariant()});
  apply(std::move(next));
}

void MessageHtmlBlockModel::setBlocks(const QVariantList& blocks) {
  if (blocks == maps_) return;
  maps_ = blocks;
  QList<Row> next;
  next.reserve(blocks.size());
  for (const QVariant& block : blocks) next.append(Row{kindOf(block.toMap().value(QStringLiteral("kind")).toString()), block});
  apply(std::move(next));
  Q_EMIT blocksChanged();
}

// Works in three steps: pad `next` with spare rows, bring the rows both lists have up to date,
// then insert or remove the tail. With 10 old rows and 3 new blocks, rows 3 to 6 become spare and
// the last three go.
void MessageHtmlBlockModel::apply(QList<Row> next) {
  // A row that turns spare gives up a view that holds state.
  const qsizetype shown = next.size();
  const qsizetype kept = std::min<qsizetype>(rows_.size(), shown + kSpareRows);
  // -2 lives only within this call: it marks a spare row that takes the place of a view with
  // state, and becomes -1 before it is stored.
  for (qsizetype i = shown; i < kept; ++i) next.append(Row{keepsState(rows_[i].kind) ? -2 : -1, spareValue()});
  const int common = int(std::min(rows_.size(), next.size()));
  for (int i = 0; i < common; ++i) {
    Row& row = next[i];
    const bool fresh = row.kind == -2;
    if (fresh) row.kind = -1;
    if (!fresh && row.kind == rows_[i].kind && row.value == rows_[i].value) continue;
    if (fresh || keepsState(row.kind) || keepsState(rows_[i].kind)) {
      // Removing and inserting makes the view anew, where dataChanged would leave the old one with
      // its state, such as a spoiler's, under another block.
      beginRemoveRows({}, i, i);
      rows_.removeAt(i);
      endRemoveRows();
      beginInsertRows({}, i, i);
      rows_.insert(i, std::move(row));
      endInsertRows();
    } else {
      rows_[i] = std::move(row);
      Q_EMIT dataChanged(index(i), index(i), {Qt::UserRole});
    }
  }
  if (next.size() > rows_.size()) {
    beginInsertRows({}, int(rows_.size()), int(next.size()) - 1);
    for (qsizetype i = rows_.size(); i < next.size(); ++i) rows_.append(std::move(next[i]));
    endInsertRows();
  } else if (next.size() < rows_.size()) {
    beginRemoveRows({}, int(next.size()), int(rows_.size()) - 1);
    rows_.resize(next.size());
    endRemoveRows();
  }
}

// Does nothing while a body is being read, since message_ is null then.
void MessageHtmlDocument::showMore() {
  if (!message_ || !truncated_) return;
  budget_ += message_html::kBlockBudget;
  publish();
}

QVariantMap MessageHtmlDocument::measureTable(const QVariantMap& table, const QFont& body, const QFont& header,
                                              double padding, double minimum) const {
  message_html::Block block;
  block.kind = message_html::BlockKind::table;
  block.columns = table.value(QStringLiteral("columns")).toInt();
  for (const QVariant& row : table.value(QStringLiteral("rows")).toList()) {
    const QVariantMap map = row.toMap();
    QList<message_html::TableCell> cells;
    for (const QVariant& cell : map.value(QStringLiteral("cells")).toList()) cells.append({cell.toString()});
    block.rows.append(cells);
    block.headerRows.append(map.value(QStringLiteral("header")).toBool());
  }
  QFont bold = header;
  bold.setWeight(QFont::Bold);
  QFont bodyCode = body;
  bodyCode.setFamily(QStringLiteral("monospace"));
  QFont headerCode = bold;
  headerCode.setFamily(QStringLiteral("monospace"));
  // Indexed by header first, then by code, as the lambda below picks them.
  const QFontMetricsF metrics[2][2] = {{QFontMetricsF(body), QFontMetricsF(bodyCode)},
                                       {QFontMetricsF(bold), QFontMetricsF(headerCode)}};
  const auto widths = message_html::measureColumns(
      block,
      [&](const QString& text, bool isHeader, bool code) {
        return metrics[isHeader ? 1 : 0][code ? 1 : 0].horizontalAdvance(text);
      },
      padding, minimum);
  auto toList = [](const QList<double>& values) {
    QVariantList out;
    for (double v : values) out.append(v);
    return out;
  };
  return {{QStringLiteral("least"), toList(widths.least)}, {QStringLiteral("most"), toList(widths.most)}};
}

QVariantList MessageHtmlDocument::fitTable(const QVariantMap& measured, double available) const {
  message_html::ColumnWidths widths;
  for (const QVariant& v : measured.value(QStringLiteral("least")).toList()) widths.least.append(v.toDouble());
  for (const QVariant& v : measured.value(QStringLiteral("most")).toList()) widths.most.append(v.toDouble());
  // Each column needs both a least and a most width; lists of unequal length give no columns.
  if (widths.least.size() != widths.most.size()) return {};
  QVariantList out;
  for (double v : message_html::fitColumns(widths, available)) out.append(v);
  return out;
}

QVariantMap MessageHtmlDocument::tapAction(const QString& link) const {
  // Indexed by the action's enum value, so the order here has to follow that enum.
  static const char* const names[] = {"none", "download", "launch", "mention"};
  const auto tap = message_html::routeLinkTap(link, AppConstants::baseUrl.trimmed());
  return {{QStringLiteral("action"), QString::fromLatin1(names[int(tap.action)])},
          {QStringLiteral("target"), tap.target}};
}

QString MessageHtmlDocument::emoji(const QString& code) const { return message_html::emojiFromCode(code); }

QString MessageHtmlDocument::cssRgba(const QColor& color, double alpha) const {
  QColor c = color;
  c.setAlphaF(float(alpha));
  return message_html::toCssRgba(c);
}

QString MessageHtmlDocument::plainText(QQuickTextDocument* text, int start, int end) const {
  if (!text || !text->textDocument() || end <= start) return {};
  QTextCursor cursor(text->textDocument());
  cursor.setPosition(std::max(0, start));
  // A document's character count includes its closing paragraph separator, so the last position a
  // cursor can take is one less.
  cursor.setPosition(std::min(end, text->textDocument()->characterCount() - 1), QTextCursor::KeepAnchor);
  QString out;
  const QTextDocument* document = text->textDocument();
  const QString emojiPrefix = QStringLiteral("image://authorized/");
  for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid() && block.position() < cursor.selectionEnd();
       block = block.next()) {
    // The block the selection starts in gets no line break before it; each later one does.
    if (block.position() > cursor.selectionStart()) out += QLatin1Char('\n');
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Clips the fragment to the selection: one at 10 with length 8 and a selection from 12 to 15
      // gives three characters from offset 2.
      const int from = std::max(fragment.position(), cursor.selectionStart());
      const int to = std::min(fragment.position() + fragment.length(), cursor.selectionEnd());
      if (to <= from) continue;
      if (fragment.charFormat().isImageFormat()) {
        // An emoji's picture: "emoji/<name>/<address>" under the loader's scheme.
        QString id = QUrl::fromPercentEncoding(fragment.charFormat().toImageFormat().name().mid(emojiPrefix.size()).toUtf8());
        if (id.startsWith(QStringLiteral("emoji/"))) {
          id = id.mid(6);
          // Equal pictures side by side can share one fragment, one character each, so the name is
          // repeated for each selected one.
          out += QUrl::fromPercentEncoding(id.left(std::max<qsizetype>(0, id.indexOf(QLatin1Char('/')))).toUtf8())
                     .repeated(to - from);
        }
        continue;
      }
      out += fragment.text().mid(from - fragment.position(), to - from);
    }
  }
  // The spaces Builder::mention puts around a label. They are removed throughout the text,
  // wherever they stand.
  static const QRegularExpression padding(QStringLiteral("[\\x{2005}\\x{2006}\\x{200b}]"));
  out.remove(padding);
  out.replace(QChar::Nbsp, QLatin1Char(' '));
  out.replace(QChar::LineSeparator, QLatin1Char('\n'));
  out.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return out;
}

QVariantList MessageHtmlDocument::mentionChips(QQuickTextDocument* text) const {
  QVariantList chips;
  if (!text || !text->textDocument()) return chips;
  const QString prefix = QStringLiteral("mention:");
  for (QTextBlock block = text->textDocument()->begin(); block.isValid(); block = block.next()) {
    QString href;
    int start = -1;
    int end = -1;
    auto close = [&] {
      // The frame ends before the trailing sixth-em and zero-width spaces.
      const QTextDocument* document = text->textDocument();
      // The quarter-em space before them stays inside the frame. A one-letter label starting at 10
      // takes five characters, up to 15, and its end moves back to 13.
      while (start >= 0 && end > start && (document->characterAt(end - 1) == QChar(0x2006) ||
                                            document->characterAt(end - 1) == QChar(0x200B))) {
        --end;
      }
      if (start >= 0) {
        // The end is exclusive. A link with nothing after the prefix converts to user id 0.
        chips.append(QVariantMap{{QStringLiteral("start"), start},
                                 {QStringLiteral("end"), end},
                                 {QStringLiteral("userId"), href.mid(prefix.size()).toLongLong()}});
      }
      start = -1;
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QString anchor = fragment.charFormat().anchorHref();
      if (!anchor.startsWith(prefix)) {
        close();
        continue;
      }
      // One chip spans the fragments of one anchor.
      if (start >= 0 && anchor == href && fragment.position() == end) {
        end += fragment.length();
        continue;
      }
      // Must come before href is replaced, as close() reads the id of the chip being ended from
      // it.
      close();
      href = anchor;
      start = fragment.position();
      end = start + fragment.length();
    }
    // A chip that reaches the end of its block has no later fragment to close it.
    close();
  }
  return chips;
}
