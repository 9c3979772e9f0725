/*
 * Applies user input, line breaks and markdown edits to the view's controller, and remembers the
 * text it last saw there. Field changes enter through onInputChanged, which compares the new text
 * with lastText_ to recognise a single added line break. Edits made here go through
 * setControllerText, which updates the controller and lastText_ together. The controller is held
 * by a QPointer that turns null when the object is destroyed, so the editing calls check it first
 * and do nothing without one.
 */
#include "core/widgets/message/composer/message_input_state.h"

void MessageInputState::setController(ChatTextEditingController* controller) {
  if (controller_ == controller) return;
  controller_ = controller;
  lastText_ = controller ? controller->text() : QString();
  Q_EMIT controllerChanged();
}

void MessageInputState::toggleMdActions() {
  showMdActions_ = !showMdActions_;
  Q_EMIT showMdActionsChanged();
}

void MessageInputState::onInputChanged(const QString& text, int selectionBase, int selectionExtent) {
  if (!controller_) return;
  controller_->setValue(text, selectionBase, selectionExtent);
  // The flag is set while setControllerText writes, so a call arriving from that write only
  // records the text and continues no list.
  if (!isSettingText_) {
    const TextSelection selection = controller_->selection();
    const int s = selection.baseOffset;
    // Exactly one line break was added just before the caret: "- a" becoming "- a\n" with the
    // caret at 4 passes, since removing index 3 gives lastText_ back.
    if (selection.isValid() && selection.isCollapsed() && text.size() == lastText_.size() + 1 && s > 0 &&
        s <= text.size() && text.at(s - 1) == u'\n' && QString(text).remove(s - 1, 1) == lastText_) {
      if (const auto continued = buildListContinuationEdit(s, text)) {
        setControllerText(continued->caretOffset, continued->text);
        // setControllerText has already stored the continued text; falling through would overwrite
        // lastText_ with the text before continuation.
        return;
      }
    }
  }
  lastText_ = text;
}

void MessageInputState::insertNewLine() {
  if (!controller_) return;
  QString text = controller_->text();
  const TextSelection selection = controller_->selection();
  int caret;
  if (selection.isValid()) {
    // The ends are clamped in case the selection reaches past the text. Selecting 1 to 3 in "abcd"
    // gives "a\nd" with the caret at 2.
    const int start = qMin(selection.start(), int(text.size()));
    const int end = qMin(selection.end(), int(text.size()));
    text.replace(start, end - start, QStringLiteral("\n"));
    caret = start + 1;
  } else {
    text.append(u'\n');
    caret = int(text.size());
  }
  if (const auto continued = buildListContinuationEdit(caret, text)) {
    text = continued->text;
    caret = continued->caretOffset;
  }
  setControllerText(caret, text);
}

void MessageInputState::setControllerText(int offset, const QString& text, std::optional<TextSelection> selection) {
  if (!controller_) return;
  const int length = int(text.size());
  // A given selection wins over the offset; base and extent are clamped separately, so its
  // direction survives.
  const TextSelection next = selection ? TextSelection{qBound(0, selection->baseOffset, length),
                                                       qBound(0, selection->extentOffset, length)}
                                       : TextSelection::collapsed(qBound(0, offset, length));
  isSettingText_ = true;
  controller_->setValue(text, next.baseOffset, next.extentOffset);
  lastText_ = text;
  isSettingText_ = false;
}

MarkdownEditResult MessageInputState::formatEdit(Format format, const TextSelection& selection, const QString& text) {
  switch (format) {
    case Format::Bold: return applyInlineFormatEdit(QStringLiteral("**"), selection, QStringLiteral("**"), text);
    case Format::Italic: return applyInlineFormatEdit(QStringLiteral("*"), selection, QStringLiteral("*"), text);
    case Format::Strikethrough:
      return applyInlineFormatEdit(QStringLiteral("~~"), selection, QStringLiteral("~~"), text);
    case Format::NumberedList: return insertListEdit(true, selection, text);
    case Format::BulletedList: return insertListEdit(false, selection, text);
    case Format::Quote: return insertQuoteEdit(selection, text);
    case Format::Spoiler: return insertSpoilerEdit(selection, text);
    case Format::Code: return insertCodeBlockEdit(selection, text);
  }
  return {TextSelection::collapsed(int(text.size())), text};
}

void MessageInputState::applyFormat(Format format) {
  if (!controller_) return;
  setControllerTextFromResult(formatEdit(format, controller_->selection(), controller_->text()));
}

// Going through onInputChanged, this path can trigger list continuation and emits no
// focusRequested, unlike applyFormat.
void MessageInputState::applyFormatAsUserEdit(Format format) {
  if (!controller_) return;
  const MarkdownEditResult result = formatEdit(format, controller_->selection(), controller_->text());
  onInputChanged(result.text, result.selection.baseOffset, result.selection.extentOffset);
}

void MessageInputState::setControllerTextFromResult(const MarkdownEditResult& result) {
  setControllerText(result.selection.extentOffset, result.text, result.selection);
  Q_EMIT focusRequested();
}
