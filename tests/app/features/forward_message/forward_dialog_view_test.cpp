// The forward dialog on screen: its title, search, folder tabs and unfolding
// channels, with pictures in both themes, widths and languages.

#include "core/config/theme/theme.h"
#include "features/forward_message/forward_message_dialog_state.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "support/qml_view.h"

#include "../chat/conversation_fakes.h"
#include "forward_fakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using forward_testing::chat;
using forward_testing::folder;
using testing_support::QmlView;

namespace {

using testing_support::collect;

// Four chats with ids 1 to 4, two of them channels, that vary in what a row has to show: pin,
// mute, unread count, sender, date and a long name. Tests refer to them by id and by position, so
// keep both when adding a chat.
MessengerState demoState() {
  MessengerState s;
  ChatEntity anna = chat(1, QStringLiteral("Anna Karenina"));
  anna.lastMessagePreview = QStringLiteral("<p>See you at <b>ten</b></p>");
  anna.lastMessageDate = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
  anna.unreadMessages.insert(11);
  anna.unreadMessages.insert(12);
  anna.isPinned = true;
  ChatEntity design = chat(2, QStringLiteral("design"), ChatType::channel);
  design.colorString = QStringLiteral("#3F7BE0");
  design.lastMessageSenderName = QStringLiteral("Boris");
  design.lastMessagePreview = QStringLiteral("<p>New mock-ups are up</p>");
  design.unreadMessages.insert(21);
  ChatEntity group = chat(3, QStringLiteral("Ops, Anna, Petr"), ChatType::groupDirect);
  group.lastMessagePreview = QStringLiteral("<p>Deploy at five</p>");
  group.lastMessageDate = QDateTime(QDate(2026, 12, 13), QTime(17, 40));
  group.isMuted = true;
  group.unreadMessages.insert(31);
  ChatEntity backend = chat(4, QStringLiteral("backend with a rather long channel name"), ChatType::channel);
  backend.lastMessageSenderName = QStringLiteral("Petr");
  backend.lastMessagePreview = QStringLiteral("<p>Green build</p>");
  s.chats = {anna, design, group, backend};
  // The folders name their chats by id. "All" lists none, as its system type stands for every
  // chat; "Work" at index 1 holds 2, 3 and 4.
  s.folders = {folder(QStringLiteral("All"), {}, FolderSystemType::all), folder(QStringLiteral("Work"), {2, 3, 4}),
               folder(QStringLiteral("Family"), {1}), folder(QStringLiteral("Projects"), {4})};
  return s;
}

// Kept apart from demoState() so that a test can start with topics not yet loaded and supply them
// later.
QList<TopicEntity> designTopics() {
  TopicEntity plans = TopicEntity::newTopic(QStringLiteral("plans for the next quarter"));
  plans.lastMessageSenderName = QStringLiteral("Boris");
  plans.lastMessagePreview = QStringLiteral("<p>Draft attached</p>");
  plans.unreadMessages.insert(21);
  TopicEntity icons = TopicEntity::newTopic(QStringLiteral("icons"));
  icons.lastMessageSenderName = QStringLiteral("Anna");
  icons.lastMessagePreview = QStringLiteral("<p>Looks good</p>");
  return {plans, icons};
}

// Shows the forward dialog in a window on top of a messenger whose state the test sets. A test may
// change the state before open(), which publishes it, or publish it again later to act as an
// update from outside.
class ForwardDialogViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The view is missing when a test has reset it or open() failed early.
    if (view) view->window()->close();
    // Language and theme are shared by the whole process, so they are put back for the tests that
    // follow.
    LocaleSettings::instance().setLocale(AppLocale::en);
    Theme::instance()->setDark(false);
  }

  // Builds a selection of the given number of messages, creates the dialog's state and opens the
  // dialog over a fresh window. It can be called again in one test, provided the earlier view is
  // gone first.
  void open(int selected, QSize size = {1280, 800}) {
    messenger->set(state);
    QList<MessageEntity> selection;
    for (int i = 0; i < selected; ++i) selection.append(conversation_testing::directMessage(100 + i, {1, 2}));
    // Only the messenger is set, which is enough to list and unfold chats; nothing is forwarded in
    // these tests.
    ForwardMessageDialogState::Holders holders;
    holders.messenger = messenger;
    dialogState = std::make_unique<ForwardMessageDialogState>(holders, std::nullopt, selection, std::nullopt);
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport Tavrel\nRectangle {\n  color: Theme.scheme.background\n"
               "  ForwardMessageDialog { objectName: \"dialog\"; dialogState: hostState }\n}\n");
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    provider = std::make_unique<TranslationProvider>();
    provider->install(view->context());
    // The page binds dialogState to hostState, so the name must be in the context before loading.
    // The context doesn't own the object.
    view->context()->setContextProperty(QStringLiteral("hostState"), dialogState.get());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    dialog = view->root()->findChild<QObject*>(QStringLiteral("dialog"));
    ASSERT_NE(dialog, nullptr);
    // The dialog is a popup and stays closed until told to open; the wait below lasts until its
    // opening has finished.
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
  }

  QQuickItem* item(const QString& name) {
    // The popup's own item holds its header, content and footer.
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    auto* popupItem = content ? content->parentItem() : nullptr;
    QList<QQuickItem*> items;
    if (popupItem) collect(popupItem, items);
    for (QQuickItem* i : items) {
      // Hidden items are passed over, so null means either absent or not visible.
      if (i->objectName() == name && i->isVisible()) return i;
    }
    return nullptr;
  }
  int count(const QString& name) {
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    QList<QQuickItem*> items;
    collect(content, items);
    int n = 0;
    // Adds one for each visible match with a height, so rows folded to nothing don't count. It
    // searches the content alone, without the header and footer that item() covers.
    for (QQuickItem* i : items) n += i->objectName() == name && i->isVisible() && i->height() > 0;
    return n;
  }
  // Takes the titles from the state's rows, not from the screen, so it reflects filtering at once
  // and also covers rows with no delegate.
  QStringList shownTitles() {
    QStringList out;
    for (const auto& c : dialogState->chats()->rows()) out << c.displayTitle;
    return out;
  }
  void click(QQuickItem* target) {
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Destruction runs backwards through these fields: the view goes first, while the dialog state
  // and provider that its context points to still exist.
  QTemporaryDir dir;
  MessengerState state = demoState();
  std::shared_ptr<forward_testing::SettableMessenger> messenger = std::make_shared<forward_testing::SettableMessenger>();
  std::unique_ptr<ForwardMessageDialogState> dialogState;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<QmlView> view;
  QObject* dialog = nullptr;
};

}  // namespace

TEST_F(ForwardDialogViewTest, TitleSearchAndUnfolding) {
  open(3);
  EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Forward (3)"));
  EXPECT_EQ(shownTitles().size(), 4);

  auto* search = item(QStringLiteral("forwardSearch"));
  ASSERT_NE(search, nullptr);
  search->forceActiveFocus();
  // The spaces and capitals check that the search trims its text and ignores case: "  ANNA " finds
  // "Anna Karenina" and also the group with Anna in its title.
  for (const char c : std::string("  ANNA ")) QTest::keyClick(view->window(), c);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles().size() == 2; }));
  EXPECT_EQ(shownTitles(), (QStringList{"Anna Karenina", "Ops, Anna, Petr"}));
  search->setProperty("text", QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles().size() == 4; }));

  // A channel unfolds into four placeholders while its topics load, then into its topics.
  // The design channel's own arrow: rows re-created by the search may come in any child order.
  QQuickItem* unfold = nullptr;
  // The row itself may be rebuilt after the search is cleared, so each poll looks it up anew
  // before searching inside it.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* row = item(QStringLiteral("forwardChat_2"));
    if (!row) return false;
    QList<QQuickItem*> inside;
    collect(row, inside);
    for (QQuickItem* i : inside) {
      if (i->objectName() == QStringLiteral("forwardUnfold") && i->isVisible()) unfold = i;
    }
    return unfold != nullptr;
  }));
  click(unfold);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("forwardTopicPlaceholder")) == 4; }));
  // Position 1 is the design channel with id 2. Publishing the state again stands in for its
  // topics arriving.
  state.chats[1].topics = designTopics();
  messenger->set(state);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("forwardTopicPlaceholder")) == 0; }));
  // The topic's name is part of the object name, which shows that the real topics took the
  // placeholders' place.
  EXPECT_EQ(count(QStringLiteral("forwardTopic_icons")), 1);

  // The "Work" tab.
  QQuickItem* work = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (work = item(QStringLiteral("forwardFolderTab_1"))) != nullptr; }));
  // Emits the tab's signal directly, so the test doesn't depend on where the tab sits or whether
  // it is scrolled into view.
  QMetaObject::invokeMethod(work, "clicked");
  EXPECT_EQ(dialogState->selectedTabIndex(), 1);
  // Chats 2, 3 and 4 remain, in the order of the chat list.
  EXPECT_EQ(shownTitles(), (QStringList{"design", "Ops, Anna, Petr", "backend with a rather long channel name"}));
}

TEST_F(ForwardDialogViewTest, TitleWithoutSelectionAndCancel) {
  open(0);
  EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Forward"));
  QQuickItem* cancel = item(QStringLiteral("forwardCancel"));
  ASSERT_NE(cancel, nullptr);
  click(cancel);
  // The dialog may close with a transition, so its visibility is polled instead of read once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
}

// In a narrow window a chat row keeps all it shows (time, pin, unfold arrow, badge) within its own edges.
TEST_F(ForwardDialogViewTest, NarrowRowsKeepTheirContentInside) {
  open(2, {400, 760});
  QList<QQuickItem*> items;
  collect(dialog->property("contentItem").value<QQuickItem*>(), items);
  int rows = 0;
  for (QQuickItem* row : items) {
    if (row->objectName() != QLatin1String("forwardChatRow") || !row->isVisible()) continue;
    ++rows;
    // Row and parts are both mapped to the scene, since the parts are nested at different depths
    // and their own coordinates can't be compared.
    const QRectF edges = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    QList<QQuickItem*> inner;
    collect(row, inner);
    for (QQuickItem* part : inner) {
      if (!part->isVisible() || part->width() <= 0) continue;
      const QRectF at = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
      // Half a pixel is allowed for fractional layout positions. Only the right edge is checked,
      // where content that doesn't fit would stick out.
      EXPECT_LE(at.right(), edges.right() + 0.5)
          << part->metaObject()->className() << " " << part->objectName().toStdString() << " in row " << rows;
    }
  }
  // Without this the test would pass with no rows found at all.
  EXPECT_GE(rows, 3);
}

// Saves pictures under <build>/forward/ for review.
TEST_F(ForwardDialogViewTest, PicturesInBothThemesWidthsAndLanguages) {
  const QString outDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../forward");
  ASSERT_TRUE(QDir().mkpath(outDir));
  // Set before open(), which publishes the state, so the design channel unfolds straight into its
  // topics.
  state.chats[1].topics = designTopics();
  Theme* theme = Theme::instance();
  for (const AppLocale locale : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(locale);
    for (const bool dark : {false, true}) {
      theme->setDark(dark);
      // Waits for the theme's colour change to finish, so the picture shows the final colours.
      QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 10000);
      for (const auto& [size, name] : {std::pair{QSize(1280, 800), "wide"}, std::pair{QSize(400, 760), "narrow"}}) {
        // Two languages, two themes and two sizes give eight pictures, each from a window and
        // dialog state built anew.
        open(2, size);
        dialogState->toggleExpanded(2);
        // The backend channel has no topics in the state, so unlike design it is pictured while
        // still waiting for them.
        dialogState->toggleExpanded(4);
        QTest::qWait(400);
        // The keys on a topic: its ring shows.
        if (QQuickItem* topic = item(QStringLiteral("forwardTopic_icons"))) topic->forceActiveFocus(Qt::TabFocusReason);
        const QImage shot = view->window()->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString file = QStringLiteral("%1/forward_%2_%3_%4.png")
                                 .arg(outDir, locale == AppLocale::ru ? "ru" : "en", dark ? "dark" : "light", name);
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
        view->window()->close();
        // The next open() replaces the dialog state before it replaces the view. Dropping the view
        // here keeps its page from being left with a pointer to a deleted state.
        view.reset();
      }
    }
  }
}
