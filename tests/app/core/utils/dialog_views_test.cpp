// The confirmation and file-picker dialogs in every theme, width and language,
// saved under <build>/shots/ for review.

#include "core/config/app_constants.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "core/utils/link_launcher.h"
#include "i18n/translation_provider.h"
#include "support/qml_view.h"
#include "support/view_shots.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using testing_support::QmlView;

namespace {

// The labels tell the shots of the two window widths apart.
constexpr std::initializer_list<testing_support::ShotWidth> kWidths = {{1024, "wide"}, {390, "narrow"}};

// Shows a small page written to a temporary folder and gives the dialogs its "context" item to
// attach to. SetUp runs in a fixed order: write the page, create the view, install the
// translations, load, wait for the window, look up the item.
class DialogViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    Text {
        x: 24; y: 24
        text: "Tavrel"
        font: Theme.type.headlineMedium
        color: Theme.scheme.onSurface
    }
    Item { objectName: "context"; anchors.fill: parent }
}
)");
    // Flushes the buffered text, so the view finds the whole page when it loads the file.
    file.close();
    view_ = std::make_unique<QmlView>(QUrl::fromLocalFile(path), QSize(1024, 700));
    // Installed before load(), so whatever is created in this context can see the translations
    // from the start.
    provider_.install(view_->context());
    ASSERT_TRUE(view_->load()) << view_->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_->window()));
    context_ = view_->find<QQuickItem>(QStringLiteral("context"));
    ASSERT_NE(context_, nullptr);
  }

  // Order matters: provider_ is built from locale_, and destruction runs backwards, so the view
  // goes before the translations and the folder it uses.
  QTemporaryDir dir_;
  // The process-wide instance and not a fresh one: a language change made through it reaches
  // beyond this fixture.
  LocaleSettings& locale_ = LocaleSettings::instance();
  TranslationProvider provider_{locale_};
  std::unique_ptr<QmlView> view_;
  QQuickItem* context_ = nullptr;
};

}  // namespace

TEST_F(DialogViewsTest, ConfirmExternalLaunchShots) {
  // The long host name tests how the text fits the 390 pixel width.
  const QUrl url(QStringLiteral("https://a-rather-long-host-name.other.example.org/page?q=1"));
  QObject* dialog = createDialog(context_, tavrelViewUrl("core/utils/view/ConfirmExternalLaunchDialog.qml"),
                                 {{QStringLiteral("target"), url.host()}});
  ASSERT_NE(dialog, nullptr);
  QMetaObject::invokeMethod(dialog, "open");
  // open() merely starts the transition; waiting for "opened" keeps a half-shown dialog out of the
  // shots.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
  // Sixteen shots are two widths times eight combinations of theme and language. A new theme,
  // language or width changes this number, here and in the picker test.
  EXPECT_EQ(testing_support::saveShots(view_->window(), locale_, QStringLiteral("confirm_external_launch"), kWidths, 700),
            16);
  EXPECT_TRUE(dialog->property("opened").toBool());
  // The test deletes the dialog itself, while the view it is shown in still exists.
  delete dialog;
}

TEST_F(DialogViewsTest, FilePickerShots) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // One folder and three kinds of file, one with a Cyrillic name, give the list something varied
  // to draw.
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Reports")));
  for (const char* name : {"notes.txt", "photo.png", "Квартальный отчёт.pdf"}) {
    QFile f(folder.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QObject* picker = createDialog(context_, tavrelViewUrl("core/utils/view/FilePickerDialog.qml"),
                                 {{QStringLiteral("currentFolder"), QUrl::fromLocalFile(folder.path())},
                                  {QStringLiteral("parentWindow"), QVariant::fromValue<QWindow*>(view_->window())}});
  ASSERT_NE(picker, nullptr);
  // The dialog takes its texts when it opens: open it again in each language.
  const auto reopen = [picker] {
    QMetaObject::invokeMethod(picker, "close");
    QMetaObject::invokeMethod(picker, "open");
  };
  EXPECT_EQ(testing_support::saveShots(view_->window(), locale_, QStringLiteral("file_picker"), kWidths, 700, reopen),
            16);
  // Closes the picker as a cancelled one before it is deleted.
  QMetaObject::invokeMethod(picker, "reject");
  delete picker;
}
