#include "core/widgets/message/media/attachment_image_provider.h"
#include "core/widgets/message/composer/chat_text_editing_controller.h"
#include "core/widgets/message/composer/mention_suggestions_state.h"
#include "core/widgets/message/composer/message_input_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

struct Composer {
  ChatTextEditingController controller;
  MessageInputState state;
  Composer() { state.setController(&controller); }
  // The field now holds `text` with the caret at `caret`.
  void type(const QString& text, int caret) { state.onInputChanged(text, caret, caret); }
};

}  // namespace

TEST(MessageInputState, ALoneLineBreakAtTheCaretContinuesTheList) {
  Composer c;
  c.type("- a", 3);
  c.type("- a\n", 4);  // typed or pasted "\n"
  EXPECT_EQ(c.controller.text(), "- a\n- ");
  EXPECT_EQ(c.controller.selection(), TextSelection::collapsed(6));
  EXPECT_EQ(c.state.lastText(), "- a\n- ");

  // "a\n" pasted at once is two characters: no continuation.
  Composer pasted;
  pasted.type("- a", 3);
  pasted.type("- aa\n", 5);
  EXPECT_EQ(pasted.controller.text(), "- aa\n");

  // A line break that was not typed at the caret (the caret elsewhere).
  Composer elsewhere;
  elsewhere.type("- a", 3);
  elsewhere.type("- a\n", 1);
  EXPECT_EQ(elsewhere.controller.text(), "- a\n");
}

TEST(MessageInputState, ShiftEnterInsertsALineBreakWithContinuation) {
  Composer c;
  c.type("1. one", 6);
  c.state.insertNewLine();
  EXPECT_EQ(c.controller.text(), "1. one\n2. ");
  EXPECT_EQ(c.controller.selection(), TextSelection::collapsed(10));
  // An empty item ends the list.
  c.state.insertNewLine();
  EXPECT_EQ(c.controller.text(), "1. one\n\n");
  EXPECT_EQ(c.controller.selection(), TextSelection::collapsed(8));

  // A selection is replaced; no selection appends.
  Composer s;
  s.controller.setValue("abcd", 1, 3);
  s.state.insertNewLine();
  EXPECT_EQ(s.controller.text(), "a\nd");
  EXPECT_EQ(s.controller.selection(), TextSelection::collapsed(2));
  s.controller.setText("xy");
  s.state.insertNewLine();
  EXPECT_EQ(s.controller.text(), "xy\n");
  EXPECT_EQ(s.controller.selection(), TextSelection::collapsed(3));
}

TEST(MessageInputState, FormatsApplyToTheControllerAndAskForFocus) {
  Composer c;
  QSignalSpy focus(&c.state, &MessageInputState::focusRequested);
  c.type("abc", 3);
  c.controller.setSelection(1, 2);
  c.state.applyFormat(MessageInputState::Format::Bold);
  EXPECT_EQ(c.controller.text(), "a**b**c");
  EXPECT_EQ(c.controller.selection(), TextSelection::collapsed(6));
  EXPECT_EQ(c.state.lastText(), "a**b**c");
  EXPECT_EQ(focus.size(), 1);

  // The field's menu goes through the change handler as a user edit.
  c.state.applyFormatAsUserEdit(MessageInputState::Format::BulletedList);
  EXPECT_EQ(c.controller.text(), "- a**b**c");
  EXPECT_EQ(c.state.lastText(), "- a**b**c");
  EXPECT_EQ(focus.size(), 1);

  // The toolbar flag flips; a new controller brings its own text.
  c.state.toggleMdActions();
  EXPECT_TRUE(c.state.showMdActions());
  ChatTextEditingController other;
  other.setText("draft");
  c.state.setController(&other);
  EXPECT_EQ(c.state.lastText(), "draft");
}

TEST(MentionSuggestionsState, HighlightRules) {
  MentionSuggestionsState s;
  QSignalSpy scrolled(&s, &MentionSuggestionsState::scrollRequested);
  QSignalSpy selected(&s, &MentionSuggestionsState::selectRequested);
  s.setRowCount(5);
  s.setShowPopup(true);
  s.moveNext();
  s.moveNext();
  EXPECT_EQ(s.focusedIndex(), 2);
  // A shorter list clamps; an empty one resets.
  s.setRowCount(2);
  EXPECT_EQ(s.focusedIndex(), 1);
  s.setRowCount(0);
  EXPECT_EQ(s.focusedIndex(), 0);
  // Reopening highlights the first row.
  s.setRowCount(20);
  s.hover(4);
  s.setShowPopup(false);
  s.setShowPopup(true);
  EXPECT_EQ(s.focusedIndex(), 0);

  // Keys: no wrap; Down at the last row and Up at the first are used but change nothing.
  EXPECT_TRUE(s.handleKey(Qt::Key_Up));
  EXPECT_EQ(s.focusedIndex(), 0);
  scrolled.clear();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(s.handleKey(Qt::Key_Down));
  EXPECT_EQ(s.focusedIndex(), 6);
  ASSERT_FALSE(scrolled.isEmpty());
  EXPECT_EQ(scrolled.last().at(0).toDouble(), 288);
  EXPECT_TRUE(s.handleKey(Qt::Key_Return));
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].at(0).toInt(), 6);
  EXPECT_FALSE(s.handleKey(Qt::Key_A));
  s.setRowCount(7);
  scrolled.clear();
  EXPECT_TRUE(s.handleKey(Qt::Key_Down));
  EXPECT_EQ(s.focusedIndex(), 6);
  EXPECT_TRUE(scrolled.isEmpty());
  // moveNext scrolls even when the highlight stays.
  s.moveNext();
  EXPECT_EQ(scrolled.size(), 1);
  // Hidden, or without rows, keys are left alone.
  s.setShowPopup(false);
  EXPECT_FALSE(s.handleKey(Qt::Key_Down));
}

TEST(MentionListModel, RowsFollowTheQueryById) {
  MentionListModel model;
  model.setUsers({QVariantMap{{"userId", 1}, {"fullName", "Anna"}}, QVariantMap{{"userId", 2}, {"fullName", "Boris"}},
                  QVariantMap{{"userId", 3}, {"fullName", "Vera"}}});
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  model.setUsers({QVariantMap{{"userId", 3}, {"fullName", "Vera"}}, QVariantMap{{"userId", 1}, {"fullName", "Anna"}}});
  EXPECT_EQ(model.count(), 2);
  EXPECT_EQ(model.fullNameAt(0), "Vera");
  EXPECT_EQ(model.fullNameAt(1), "Anna");
  EXPECT_EQ(model.fullNameAt(2), "");
  EXPECT_EQ(removed.size(), 1);
  EXPECT_EQ(moved.size(), 1);
  EXPECT_TRUE(reset.isEmpty());
}

TEST(AttachmentProgress, TextsAndPreviewSources) {
  EXPECT_EQ(computeAttachmentProgress(0, std::nullopt), std::nullopt);
  EXPECT_EQ(computeAttachmentProgress(0, 0), std::nullopt);
  EXPECT_EQ(computeAttachmentProgress(std::nullopt, 200), std::nullopt);
  EXPECT_EQ(attachmentPercentText(*computeAttachmentProgress(0, 200)), "0%");
  EXPECT_EQ(attachmentPercentText(*computeAttachmentProgress(200, 200)), "100%");
  EXPECT_EQ(attachmentPercentText(*computeAttachmentProgress(300, 200)), "100%");
  EXPECT_EQ(attachmentPercentText(*computeAttachmentProgress(1, 3)), "33%");

  EXPECT_TRUE(createAttachmentImageProvider({}, {}, "a").isEmpty());
  EXPECT_EQ(createAttachmentImageProvider({}, "/tmp/x.png", "a"), QUrl::fromLocalFile("/tmp/x.png"));
  const QUrl first = createAttachmentImageProvider("one", "/tmp/x.png", "a");
  const QUrl second = createAttachmentImageProvider("two", {}, "b");
  EXPECT_EQ(first.scheme(), "image");
  EXPECT_NE(first, second);
}
