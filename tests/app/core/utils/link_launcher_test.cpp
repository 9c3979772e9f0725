/*
 * Follows a link from launchUrlSafely() to a recording launcher, with the confirmation dialog
 * really shown in a window and answered by simulated clicks and keys. Links to the app's own
 * server open at once, unsuitable ones are refused, and other hosts need a yes. The call under
 * test is awaited in the test body, so whoever answers the dialog must be queued with a zero timer
 * beforehand and runs once the wait turns the event loop. The same pattern cancels the file
 * pickers at the end. AppUtils is tested without a window.
 */
#include "core/utils/link_launcher.h"

#include "core/config/app_constants.h"
#include "core/utils/app_utils.h"
#include "core/utils/file_picking.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "support/await.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using testing_support::await;
using testing_support::QmlView;

namespace {

// Takes the platform's place, so no browser opens during the tests. Schemes listed in refuse count
// as having no handler; launches are recorded and reported as successful.
class RecordingLauncher : public UrlLauncher {
 public:
  bool canLaunch(const QUrl& url) override { return !refuse.contains(url.scheme()); }
  bool launch(const QUrl& url) override {
    launched.append(url);
    return true;
  }
  QStringList refuse;
  QList<QUrl> launched;
};

// Provides a real, active window with an item to attach dialogs to, and a known server address to
// compare links with.
class LinkLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // baseUrl is global. It is saved before any check that can fail, because TearDown runs even
    // after a failed SetUp and writes the saved value back.
    savedBase_ = AppConstants::baseUrl;
    AppConstants::baseUrl = QStringLiteral("https://chat.example.com");
    ASSERT_TRUE(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nItem { Item { objectName: \"context\"; anchors.fill: parent } }\n");
    file.close();
    view_ = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(480, 360));
    provider_ = std::make_unique<TranslationProvider>(settings_);
    provider_->install(view_->context());
    ASSERT_TRUE(view_->load()) << view_->errors().toStdString();
    // Key presses go to the active window, so the Escape test needs more than a visible one.
    view_->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_->window()));
    context_ = view_->find<QQuickItem>(QStringLiteral("context"));
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override { AppConstants::baseUrl = savedBase_; }

  // The open confirmation dialog, once it is shown.
  QObject* dialog() {
    QObject* found = nullptr;
    // An answered dialog may linger until its deferred deletion: take the open one.
    const bool shown = QTest::qWaitFor([&] {
      // Reset on each poll, so that a dialog found earlier but deleted since is not returned.
      found = nullptr;
      for (QObject* d : view_->root()->findChildren<QObject*>(QStringLiteral("confirmExternalLaunchDialog"))) {
        if (d->property("opened").toBool()) found = d;
      }
      return found != nullptr;
    });
    return shown ? found : nullptr;
  }

  // Clicks a dialog button by its object name once the dialog is open.
  void clickLater(const char* button) {
    // Queued and not run at once: the dialog does not exist until the test goes on to call
    // launchUrlSafely().
    QTimer::singleShot(0, [this, button] {
      QObject* d = dialog();
      ASSERT_NE(d, nullptr);
      auto* item = d->findChild<QQuickItem*>(QString::fromLatin1(button));
      ASSERT_NE(item, nullptr);
      // The simulated click takes window coordinates, so the button's centre is mapped from its
      // own coordinates to the scene.
      const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
      QTest::mouseClick(view_->window(), Qt::LeftButton, {}, centre.toPoint());
    });
  }

  // Members are destroyed in reverse order: the view first, then the provider it uses, then the
  // settings the provider was built on.
  QString savedBase_;
  QTemporaryDir dir_;
  LocaleSettings settings_;
  std::unique_ptr<TranslationProvider> provider_;
  std::unique_ptr<QmlView> view_;
  QQuickItem* context_ = nullptr;
  std::shared_ptr<RecordingLauncher> launcher_ = std::make_shared<RecordingLauncher>();
};

}  // namespace

TEST_F(LinkLauncherTest, OpensOwnServerLinksWithoutAsking) {
  const QUrl url(QStringLiteral("https://chat.example.com/#narrow/stream/1"));
  EXPECT_TRUE(await(launchUrlSafely(context_, url, launcher_)));
  EXPECT_EQ(launcher_->launched, QList<QUrl>{url});
  // Not even a hidden dialog was created, so the user was not asked.
  EXPECT_EQ(view_->root()->findChild<QObject*>(QStringLiteral("confirmExternalLaunchDialog")), nullptr);
}

TEST_F(LinkLauncherTest, RefusesWithoutAskingWhatCannotBeOpened) {
  // The launcher itself refuses just "tel". It would accept "javascript" and "file", so those two
  // have to be stopped by launchUrlSafely().
  launcher_->refuse = {QStringLiteral("tel")};
  for (const char* text : {"javascript:alert(1)", "file:///etc/passwd", "tel:+123"}) {
    EXPECT_FALSE(await(launchUrlSafely(context_, QUrl(QString::fromLatin1(text)), launcher_))) << text;
  }
  EXPECT_TRUE(launcher_->launched.isEmpty());
}

TEST_F(LinkLauncherTest, ExternalLinkOpensOnlyWhenConfirmed) {
  const QUrl url(QStringLiteral("https://other.example.org/page?q=1"));
  // Must come before the awaited call, which does not return until the dialog has an answer.
  clickLater("confirmExternalLaunchCancel");
  EXPECT_FALSE(await(launchUrlSafely(context_, url, launcher_)));
  EXPECT_TRUE(launcher_->launched.isEmpty());

  // Switched between the two questions, so the second dialog must come up with Russian texts.
  settings_.setLocale(AppLocale::ru);
  // Checked and answered from one callback: the dialog opens with a transition.
  QTimer::singleShot(0, [this] {
    QObject* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->property("title").toString(), QString::fromUtf8("Открыть внешнюю ссылку?"));
    auto* target = d->findChild<QObject*>(QStringLiteral("confirmExternalLaunchTarget"));
    ASSERT_NE(target, nullptr);
    // The dialog names the host alone, without the path and query of the link.
    EXPECT_EQ(target->property("text").toString(), QStringLiteral("other.example.org"));
    auto* open = d->findChild<QQuickItem*>(QStringLiteral("confirmExternalLaunchOpen"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(view_->window(), Qt::LeftButton, {},
                      open->mapToScene(QPointF(open->width() / 2, open->height() / 2)).toPoint());
  });
  EXPECT_TRUE(await(launchUrlSafely(context_, url, launcher_)));
  EXPECT_EQ(launcher_->launched, QList<QUrl>{url});
}

TEST_F(LinkLauncherTest, EscapeOrAVanishedViewCountsAsNo) {
  const QUrl url(QStringLiteral("http://chat.example.com/"));  // port 80: external
  QTimer::singleShot(0, [this] {
    // dialog() waits until the dialog is fully open; an Escape sent earlier could miss it.
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClick(view_->window(), Qt::Key_Escape);
  });
  EXPECT_FALSE(await(launchUrlSafely(context_, url, launcher_), std::chrono::seconds(3))) << "escape";

  QTimer::singleShot(0, [this] {
    ASSERT_NE(dialog(), nullptr);
    // Removes the item the dialog hangs on while the question is still open; the pending call must
    // then end with no. From here on context_ dangles, so nothing after this may use it.
    delete context_;
  });
  EXPECT_FALSE(await(launchUrlSafely(context_, url, launcher_)));
  EXPECT_TRUE(launcher_->launched.isEmpty());
}

TEST(AppUtilsForQml, FailuresAnswerNeutralValues) {
  AppUtils utils;
  EXPECT_EQ(utils.formatFileSize(-1), QString());
  // The number and the unit are joined by U+202F, a narrow no-break space, which looks like a
  // plain space in a failure message.
  EXPECT_EQ(utils.formatFileSize(1500), QString::fromUtf8("1.5\u202FKB"));
  // The part after "+" does not count, so "8+22" equals "8". Parts are compared as numbers: 1.10
  // is newer than 1.9, although it sorts earlier as text.
  EXPECT_EQ(utils.compareVersions(QStringLiteral("8+22"), QStringLiteral("8")), 0);
  EXPECT_EQ(utils.compareVersions(QStringLiteral("1.10"), QStringLiteral("1.9")), 1);
  EXPECT_EQ(utils.validateEmail(QStringLiteral("a@b.io")), QString());
  EXPECT_EQ(utils.parseUrlWithBase(QStringLiteral("  ")), QUrl());
  EXPECT_TRUE(utils.unorderedEquals({1, QStringLiteral("a"), 1}, {QStringLiteral("a"), 1, 1}));
  // Same length and same distinct values, but 1 occurs twice on one side and once on the other:
  // repeats are counted.
  EXPECT_FALSE(utils.unorderedEquals({1, 1, 2}, {1, 2, 2}));

  const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
  // A fixed clock makes the relative times exact: 3 * 3600 seconds before noon reads as "3 hours".
  utils.setClock([now] { return now; });
  EXPECT_EQ(utils.timeAgoText(now.addSecs(-3 * 3600)), QStringLiteral("3 hours"));
  EXPECT_EQ(utils.getPresenceText(false, QStringLiteral("idle"), now.addSecs(-120).toSecsSinceEpoch()),
            QStringLiteral("was online 2 minutes ago"));
  // An "active" status answers "Online" even with a timestamp of 0; the time matters for "idle"
  // above.
  EXPECT_EQ(utils.getPresenceText(false, QStringLiteral("active"), 0), QStringLiteral("Online"));
}

TEST_F(LinkLauncherTest, CancelledPickersAnswerNothing) {
  // Called before each of the two picks, since one queued callback rejects one picker.
  const auto cancelLater = [this] {
    QTimer::singleShot(0, [this] {
      QObject* picker = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] {
        picker = context_->findChild<QObject*>(QStringLiteral("filePickerDialog"));
        return picker != nullptr;
      }));
      // Expects the home folder, so no test before this one may leave a remembered folder that
      // still exists.
      EXPECT_EQ(picker->property("currentFolder").toUrl(),
                QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)));
      QMetaObject::invokeMethod(picker, "reject");
    });
  };
  cancelLater();
  // The two pickers report a cancel differently: this one with an empty list, the other with no
  // value.
  EXPECT_TRUE(await(pickImages(context_)).isEmpty());
  cancelLater();
  EXPECT_FALSE(await(pickNonImageFiles(context_)).has_value());
}
