#include "e2e/builds_host.h"
#include "e2e/keyboard_walk.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The builds page's channels and releases, and my activity's entries, by keys.

namespace e2e {
namespace {

// My activity's entries by keys (wide: the header unfolded by Space; narrow: the bottom bar's tab).
void kwsActivity(Program& p) {
  if (p.narrow()) {
    ASSERT_TRUE(kwTabTo(p, "bottomBarItem_0")) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Return);
    ASSERT_NE(p.await("myActivity"), nullptr);
  } else if (!p.shown("activityEntry0")) {
    ASSERT_TRUE(kwTabTo(p, "myActivityHeader")) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Space);
  }
  ASSERT_NE(p.await("activityEntry0"), nullptr);
}

// The entry's list shows (wide: beside the chats); wide, the header folds the entries again.
std::function<void(Program&)> kwsShows(const char* page) {
  return [=](Program& p) {
    EXPECT_NE(p.await(QLatin1String(page)), nullptr);
    if (p.narrow()) return;
    ASSERT_TRUE(kwTabTo(p, "myActivityHeader")) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Space);
    EXPECT_TRUE(p.gone("activityEntry0"));
  };
}

}  // namespace

std::vector<KwTwin> kwSettingsTwins() {
  // The walk's server publishes no builds: an update host of the twin's own, from its start to its end.
  auto host = std::make_shared<std::optional<BuildsHost>>();
  return {
      {"updateChannelToggle", both,
       [=](Program& p) {
         if (!kwStep([&] { kwInSettingsPage("browseBuildsRow", "updateView", "UpdateForce")(p); })) return;
         host->emplace();
         const auto since = (*host)->mark();
         if (!kwStep([&] {
               kwThen(p, "updateRefresh", [&] {
                 return (*host)->fetched(since, "tavrel-index.json.sha256") && (*host)->fetched(since, "tavrel-index.json");
               });
             }))
           return;
         ASSERT_NE(p.await("release_0", 10s), nullptr);
         EXPECT_EQ(p.shown("release_1"), nullptr) << "the dev channel lists one build";
       },
       0,
       [=](Program& p) {
         // Tab from Dev to Stable, Space: the stable builds; the second by Enter says it has no bundle here.
         ASSERT_EQ(text(kwFocused(p)), "Dev");
         p.key(Qt::Key_Tab);
         ASSERT_EQ(text(kwFocused(p)), "Stable") << kwFocusName(p).toStdString();
         EXPECT_TRUE(kwRingShown(p));
         p.key(Qt::Key_Space);
         ASSERT_NE(p.await("release_1"), nullptr);
         kwThen(p, "release_1", [&] {
           QQuickItem* error = p.shown("updateErrorText");
           return error && text(error) == "This version has no download for this system.";
         });
         kwThen(p, "updateBack", [&] {
           return p.narrow() ? p.top() != QLatin1String("UpdateForce") : p.shown("updateView") == nullptr;
         });
         host->reset();
       }},
      {"activityEntry0", both, kwsActivity, Qt::Key_Return, kwsShows("chatView")},
      {"activityEntry2", both, kwsActivity, Qt::Key_Space, kwsShows("mentionsPage")},
      {"activityEntry3", both, kwsActivity, Qt::Key_Return, kwsShows("reactionsPage")},
  };
}

}  // namespace e2e
