#pragma once

#include "core/utils/markdown_edits.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The composer's text and selection. Owned by the conversation view; the
// composer's field mirrors it both ways. The text is plain: nothing in it is
// styled apart, mentions included.
class ChatTextEditingController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY valueChanged)
  Q_PROPERTY(int selectionBase READ selectionBase NOTIFY valueChanged)
  Q_PROPERTY(int selectionExtent READ selectionExtent NOTIFY valueChanged)
  Q_PROPERTY(int selectionStart READ selectionStart NOTIFY valueChanged)
  Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY valueChanged)

 public:
  explicit ChatTextEditingController(QObject* parent = nullptr) : QObject(parent) {}

  QString text() const { return text_; }
  // A new text leaves no valid selection, so edits act at its end.
  void setText(const QString& text) { setValue(text, -1, -1); }
  TextSelection selection() const { return selection_; }
  int selectionBase() const { return selection_.baseOffset; }
  int selectionExtent() const { return selection_.extentOffset; }
  int selectionStart() const { return selection_.start(); }
  int selectionEnd() const { return selection_.end(); }

  Q_INVOKABLE void setValue(const QString& text, int selectionBase, int selectionExtent);
  Q_INVOKABLE void setSelection(int selectionBase, int selectionExtent);
  Q_INVOKABLE void clear() { setValue(QString(), 0, 0); }

 Q_SIGNALS:
  void valueChanged();

 private:
  QString text_;
  TextSelection selection_;
};
