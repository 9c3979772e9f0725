#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Trimmed; an empty result counts as none.
std::optional<QString> normalizeStatusValue(const std::optional<QString>& value);

struct DefaultStatusPreset {
  QString text;  // in the current language
  QString emojiName;
  QString emojiCode;
};

// The seven presets of the status dialog, texts in the current language.
QList<DefaultStatusPreset> defaultStatusPresets();

// The status dialog's choices: the chosen emoji and which preset shows as chosen.
// The preset rule is evaluated by `rebuild` only (after a preset or an emoji was
// chosen), so typing alone leaves the chips as they were.
class EditStatusDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Each {text, emojiName, emojiCode, emoji}.
  Q_PROPERTY(QVariantList presets READ presets NOTIFY presetsChanged)
  Q_PROPERTY(QString emojiName READ emojiName NOTIFY changed)
  Q_PROPERTY(QString emojiCode READ emojiCode NOTIFY changed)
  // The chip shown as chosen; -1 for none.
  Q_PROPERTY(int selectedPreset READ selectedPreset NOTIFY changed)

 public:
  explicit EditStatusDialogState(QObject* parent = nullptr);

  QVariantList presets() const;
  QString emojiName() const { return emojiName_.value_or(QString()); }
  QString emojiCode() const { return emojiCode_.value_or(QString()); }
  int selectedPreset() const { return selectedPreset_; }

  // From the user's status; gives the field's first text.
  Q_INVOKABLE QString start(const QString& statusText, const QString& emojiName, const QString& emojiCode);
  // The preset's emoji becomes the chosen one; gives the field's new text.
  Q_INVOKABLE QString applyPreset(int index);
  // A picked emoji with its name (the organization's first name for it, else the emoji data's).
  Q_INVOKABLE void chooseEmoji(const QString& code, const QString& name);
  // Evaluates the preset rule against the field's text.
  Q_INVOKABLE void rebuild(const QString& fieldText);
  // What "Save" hands back: {text (trimmed), emojiName, emojiCode} with "" for none.
  Q_INVOKABLE QVariantMap result(const QString& fieldText) const;

 Q_SIGNALS:
  void changed();
  void presetsChanged();

 private:
  std::optional<QString> emojiName_;
  std::optional<QString> emojiCode_;
  int selectedPreset_ = -1;
};
