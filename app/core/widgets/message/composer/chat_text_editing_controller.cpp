/*
 * Both setters end in setValue, which stores text and selection before one shared signal and stays
 * silent when neither changed, so two-way mirroring settles.
 */
#include "core/widgets/message/composer/chat_text_editing_controller.h"

void ChatTextEditingController::setValue(const QString& text, int selectionBase, int selectionExtent) {
  const TextSelection selection{selectionBase, selectionExtent};
  if (text == text_ && selection == selection_) return;
  text_ = text;
  selection_ = selection;
  Q_EMIT valueChanged();
}

void ChatTextEditingController::setSelection(int selectionBase, int selectionExtent) {
  setValue(text_, selectionBase, selectionExtent);
}
