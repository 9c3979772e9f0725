#pragma once

// What an emoji picker shows: its categories, the grid of the open category or
// of a search, and the recently chosen emoji (kept in the preferences).

#include "features/emoji/emoji_picker_config.h"
#include "features/emoji/emoji_set.h"

#include <QAbstractListModel>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class PreferenceStore;

// The emoji of one category or search, keyed by emoji.
class EmojiGridModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { EmojiRole = Qt::UserRole + 1, CodeRole, NameRole, TonesRole };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<EmojiEntry>& rows() const { return rows_; }
  // Another category or search: the whole content changes.
  void replace(QList<EmojiEntry> rows);
  // A chosen emoji goes to the front (moved when present); the list keeps at most `limit`.
  void putFirst(const EmojiEntry& entry, int limit);

 private:
  QList<EmojiEntry> rows_;
};

class EmojiPickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double keyboardHeight READ keyboardHeight WRITE setKeyboardHeight NOTIFY configChanged)
  Q_PROPERTY(bool limited READ limited WRITE setLimited NOTIFY configChanged)
  Q_PROPERTY(QStringList allowedCodes READ allowedCodes WRITE setAllowedCodes NOTIFY configChanged)
  Q_PROPERTY(QVariantMap config READ config NOTIFY configChanged)
  Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
  Q_PROPERTY(QString currentCategory READ currentCategory WRITE setCurrentCategory NOTIFY currentCategoryChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(QAbstractItemModel* emoji READ emojiModel CONSTANT)
  Q_PROPERTY(bool showsEmptyRecents READ showsEmptyRecents NOTIFY showsEmptyRecentsChanged)

 public:
  static inline const QString recentsKey = QStringLiteral("emoji_picker_recents");
  static inline const QString recentCategory = QStringLiteral("recent");

  explicit EmojiPickerModel(QObject* parent = nullptr);

  // Where recents are kept; the container's store by default, none (memory only) without one.
  void setPreferenceStore(std::shared_ptr<PreferenceStore> store);
  // The emoji offered, instead of the configuration's set (tests, benchmarks).
  void setEmojiSet(EmojiSet set);

  double keyboardHeight() const { return keyboardHeight_; }
  void setKeyboardHeight(double height);
  bool limited() const { return limited_; }
  void setLimited(bool limited);
  QStringList allowedCodes() const { return allowedCodes_; }
  void setAllowedCodes(const QStringList& codes);
  QVariantMap config() const { return config_.toVariantMap(); }

  QStringList categories() const;
  QString currentCategory() const { return currentCategory_; }
  void setCurrentCategory(const QString& id);
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  QAbstractItemModel* emojiModel() { return &grid_; }
  bool showsEmptyRecents() const;
  const QList<EmojiEntry>& recents() const { return recents_; }

  // Chooses the grid's emoji at `row`, or its tone variant `tone` (-1: the emoji itself).
  Q_INVOKABLE void choose(int row, int tone = -1);

 Q_SIGNALS:
  void configChanged();
  void categoriesChanged();
  void currentCategoryChanged();
  void searchTextChanged();
  void showsEmptyRecentsChanged();
  // The chosen emoji, its code and its own name.
  void chosen(const QString& emoji, const QString& code, const QString& name);

 private:
  void rebuild();
  void refreshGrid();
  void loadRecents();
  void storeRecents();
  const EmojiEntry* findEntry(const QString& emoji) const;

  double keyboardHeight_ = 0;
  bool limited_ = false;
  QStringList allowedCodes_;
  EmojiPickerConfig config_;
  std::optional<EmojiSet> fixedSet_;
  EmojiSet set_;
  QList<EmojiEntry> recents_;
  QString currentCategory_ = recentCategory;
  QString searchText_;
  EmojiGridModel grid_;
  std::shared_ptr<PreferenceStore> store_;
};
