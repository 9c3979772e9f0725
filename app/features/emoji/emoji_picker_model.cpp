/*
 * Holds what a picker shows: the offered set, the open category or search, and the recents kept in
 * the preferences. A change of limit or set goes through rebuild, which renews the configuration
 * and the set before refreshing the grid; a change of category, search text or store only
 * refreshes the grid. refreshGrid derives the rows from those members, so they must be assigned
 * before it runs. Choosing a row updates the recents, stores them and then announces the emoji.
 */
#include "features/emoji/emoji_picker_model.h"

#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "core/utils/conversions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QVariant EmojiGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const EmojiEntry& e = rows_[index.row()];
  switch (role) {
    case EmojiRole:
    case Qt::DisplayRole: return e.emoji;
    case CodeRole: return e.code;
    case NameRole: return e.name;
    // The order is that of e.tones, so a position in this list is the tone index that choose
    // takes.
    case TonesRole: {
      QStringList tones;
      for (const EmojiTone& t : e.tones) tones.append(t.emoji);
      return tones;
    }
  }
  return {};
}

QHash<int, QByteArray> EmojiGridModel::roleNames() const {
  return {{EmojiRole, "emoji"}, {CodeRole, "code"}, {NameRole, "name"}, {TonesRole, "tones"}};
}

void EmojiGridModel::replace(QList<EmojiEntry> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Rows are matched by the emoji string, so a tone variant counts as a row of its own. Moving row 3
// of a, b, c, d gives d, a, b, c.
void EmojiGridModel::putFirst(const EmojiEntry& entry, int limit) {
  const auto found = std::find_if(rows_.cbegin(), rows_.cend(), [&](const EmojiEntry& e) { return e.emoji == entry.emoji; });
  if (found != rows_.cend()) {
    const int from = int(found - rows_.cbegin());
    // Qt refuses a move of a row onto itself, and endMoveRows must not follow a refused
    // beginMoveRows.
    if (from == 0) return;
    beginMoveRows({}, from, from, {}, 0);
    rows_.move(from, 0);
    endMoveRows();
    return;
  }
  beginInsertRows({}, 0, 0);
  rows_.prepend(entry);
  endInsertRows();
  // Trimmed after the insertion as a separate change: with a limit of 28, a full grid grows to 29
  // rows and then loses row 28.
  if (rows_.size() > limit) {
    beginRemoveRows({}, limit, int(rows_.size()) - 1);
    rows_.resize(limit);
    endRemoveRows();
  }
}

EmojiPickerModel::EmojiPickerModel(QObject* parent) : QObject(parent), grid_(this) {
  Container& container = Container::instance();
  if (container.isRegistered<PreferenceStore>()) store_ = container.get<PreferenceStore>();
  config_ = emojiPickerConfig(keyboardHeight_);
  // Before rebuild, because the grid it fills may be a copy of the recents.
  loadRecents();
  rebuild();
}

// The recents are replaced by those of the new store, not merged; without a store they start
// empty.
void EmojiPickerModel::setPreferenceStore(std::shared_ptr<PreferenceStore> store) {
  store_ = std::move(store);
  loadRecents();
  refreshGrid();
  Q_EMIT showsEmptyRecentsChanged();
}

void EmojiPickerModel::setEmojiSet(EmojiSet set) {
  fixedSet_ = std::move(set);
  rebuild();
}

void EmojiPickerModel::setKeyboardHeight(double height) {
  if (height == keyboardHeight_) return;
  keyboardHeight_ = height;
  // Height affects neither the set nor the grid, so the configuration is patched without a
  // rebuild.
  config_.height = height;
  Q_EMIT configChanged();
}

void EmojiPickerModel::setLimited(bool limited) {
  if (limited == limited_) return;
  limited_ = limited;
  rebuild();
}

void EmojiPickerModel::setAllowedCodes(const QStringList& codes) {
  if (codes == allowedCodes_) return;
  allowedCodes_ = codes;
  // Codes have no effect on the set while unlimited; they are kept for when the limit is turned
  // on.
  if (limited_) rebuild();
  else Q_EMIT configChanged();
}

QStringList EmojiPickerModel::categories() const {
  // Present even when the set is empty, which makes it a fallback rebuild can rely on.
  QStringList ids{recentCategory};
  for (const EmojiCategory& c : set_) ids.append(c.id);
  return ids;
}

void EmojiPickerModel::setCurrentCategory(const QString& id) {
  // Unknown ids are ignored. An open search is not cleared, so its results stay in the grid until
  // the text is emptied.
  if (id == currentCategory_ || !categories().contains(id)) return;
  currentCategory_ = id;
  Q_EMIT currentCategoryChanged();
  refreshGrid();
  Q_EMIT showsEmptyRecentsChanged();
}

void EmojiPickerModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  Q_EMIT searchTextChanged();
  refreshGrid();
  Q_EMIT showsEmptyRecentsChanged();
}

bool EmojiPickerModel::showsEmptyRecents() const {
  return searchText_.trimmed().isEmpty() && currentCategory_ == recentCategory && recents_.isEmpty();
}

void EmojiPickerModel::rebuild() {
  std::optional<QSet<QString>> codes;
  if (limited_) codes = QSet<QString>(allowedCodes_.cbegin(), allowedCodes_.cend());
  config_ = emojiPickerConfig(keyboardHeight_, codes);
  if (fixedSet_) set_ = codes ? limitEmojiSet(*fixedSet_, *codes) : *fixedSet_;
  else set_ = config_.emojiSet();
  // Limiting drops categories left without emoji, so the open one may be gone; it must be settled
  // before the grid is filled.
  if (!categories().contains(currentCategory_)) {
    currentCategory_ = recentCategory;
    Q_EMIT currentCategoryChanged();
  }
  Q_EMIT configChanged();
  Q_EMIT categoriesChanged();
  refreshGrid();
  Q_EMIT showsEmptyRecentsChanged();
}

void EmojiPickerModel::refreshGrid() {
  // Names carry "_" for blanks, so " Red Heart" is looked up as "red_heart", anywhere in a name
  // and across all categories of the set.
  const QString query = searchText_.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
  QList<EmojiEntry> rows;
  if (!query.isEmpty()) {
    for (const EmojiCategory& c : set_) {
      for (const EmojiEntry& e : c.emoji) {
        if (e.name.contains(query)) rows.append(e);
      }
    }
  } else if (currentCategory_ == recentCategory) {
    rows = recents_;
    // Only the shown rows are filtered; recents_ keeps the others for when the limit is lifted.
    if (limited_) rows.removeIf([this](const EmojiEntry& e) { return !allowedCodes_.contains(e.code); });
  } else {
    for (const EmojiCategory& c : set_) {
      if (c.id == currentCategory_) rows = c.emoji;
    }
  }
  grid_.replace(std::move(rows));
}

const EmojiEntry* EmojiPickerModel::findEntry(const QString& emoji) const {
  for (const EmojiCategory& c : set_) {
    for (const EmojiEntry& e : c.emoji) {
      if (e.emoji == emoji) return &e;
    }
  }
  return nullptr;
}

void EmojiPickerModel::choose(int row, int tone) {
  if (row < 0 || row >= grid_.rows().size()) return;
  const EmojiEntry& base = grid_.rows()[row];
  // A copy, because base refers into the grid's rows, which putFirst changes below.
  EmojiEntry picked = base;
  if (tone >= 0 && tone < base.tones.size()) {
    const EmojiTone& t = base.tones[tone];
    // A variant becomes an entry without tones, so it offers none when shown among the recents.
    picked = EmojiEntry{t.emoji, t.code, t.name, {}};
  }
  const EmojiEntry chosenEntry = picked;
  // Removing before prepending keeps an emoji in the list once, with its latest use first.
  recents_.removeIf([&](const EmojiEntry& e) { return e.emoji == chosenEntry.emoji; });
  recents_.prepend(chosenEntry);
  while (recents_.size() > config_.recentsLimit) recents_.removeLast();
  storeRecents();
  // The recents tab changes row by row; other tabs keep their content.
  if (searchText_.trimmed().isEmpty() && currentCategory_ == recentCategory) {
    grid_.putFirst(chosenEntry, config_.recentsLimit);
  }
  Q_EMIT showsEmptyRecentsChanged();
  Q_EMIT chosen(chosenEntry.emoji, chosenEntry.code, chosenEntry.name);
}

void EmojiPickerModel::loadRecents() {
  recents_.clear();
  if (!store_) return;
  // A missing or malformed value yields an empty array, and so no recents.
  const QJsonArray stored = QJsonDocument::fromJson(store_->optString(recentsKey).value_or(QString()).toUtf8()).array();
  for (const QJsonValue& v : stored) {
    const QJsonObject o = v.toObject();
    const QString emoji = o.value(QStringLiteral("e")).toString();
    if (emoji.isEmpty()) continue;
    // Only the emoji and its name are stored; the code is worked out again here and the tones stay
    // empty.
    recents_.append(EmojiEntry{emoji, emojiToCode(emoji), o.value(QStringLiteral("n")).toString(), {}});
    if (recents_.size() >= config_.recentsLimit) break;
  }
}

void EmojiPickerModel::storeRecents() {
  if (!store_) return;
  QJsonArray list;
  for (const EmojiEntry& e : recents_) list.append(QJsonObject{{QStringLiteral("e"), e.emoji}, {QStringLiteral("n"), e.name}});
  store_->setString(recentsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
  store_->sync();
}
