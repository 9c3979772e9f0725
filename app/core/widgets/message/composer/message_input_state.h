#pragma once

#include "core/widgets/message/composer/chat_text_editing_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <optional>

// The composer's own state and text handling: the formatting toolbar flag, list
// continuation after a typed or pasted line break and on Shift+Enter, and the
// markdown edits of the toolbar and the field's menu, all applied to the
// view's controller.
class MessageInputState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ChatTextEditingController* controller READ controller WRITE setController NOTIFY controllerChanged)
  Q_PROPERTY(bool showMdActions READ showMdActions NOTIFY showMdActionsChanged)

 public:
  // The markdown edits by name, as the toolbar and the menu ask for them.
  enum class Format { Bold, Italic, Strikethrough, NumberedList, BulletedList, Quote, Spoiler, Code };
  Q_ENUM(Format)

  explicit MessageInputState(QObject* parent = nullptr) : QObject(parent) {}

  ChatTextEditingController* controller() const { return controller_; }
  // A different controller: the last seen text becomes its text.
  void setController(ChatTextEditingController* controller);
  bool showMdActions() const { return showMdActions_; }
  bool isSettingText() const { return isSettingText_; }
  QString lastText() const { return lastText_; }

  Q_INVOKABLE void toggleMdActions();

  // A change the user made in the field: its text and selection now. A single
  // line break typed or pasted at the caret continues the list item above.
  Q_INVOKABLE void onInputChanged(const QString& text, int selectionBase, int selectionExtent);
  // Shift+Enter: a line break at the selection (at the end without one), then
  // the list continuation.
  Q_INVOKABLE void insertNewLine();
  // Replaces the controller's value as the composer's own change: the selection
  // clamped to the text, else collapsed at the clamped offset.
  void setControllerText(int offset, const QString& text, std::optional<TextSelection> selection);
  Q_INVOKABLE void setControllerText(int offset, const QString& text) { setControllerText(offset, text, std::nullopt); }

  // The toolbar: the edit applied as the composer's change, then focus back to the field.
  Q_INVOKABLE void applyFormat(Format format);
  // The field's menu: the edit applied as a user edit of the field.
  Q_INVOKABLE void applyFormatAsUserEdit(Format format);

  static MarkdownEditResult formatEdit(Format format, const TextSelection& selection, const QString& text);

 Q_SIGNALS:
  void controllerChanged();
  void showMdActionsChanged();
  // The field should take focus.
  void focusRequested();

 private:
  void setControllerTextFromResult(const MarkdownEditResult& result);

  QPointer<ChatTextEditingController> controller_;
  bool showMdActions_ = false;
  QString lastText_;
  bool isSettingText_ = false;
};
