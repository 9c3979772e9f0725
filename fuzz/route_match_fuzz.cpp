// Route matching: the input as a location, and as a topic name that must come
// back unchanged from the location built for it.

#include "fuzz_support.h"
#include "navigation/app_router.h"

namespace {

AppRouter& router() {
  static AppRouter* instance = new AppRouter(nullptr);
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = fuzzText(data, size);
  try {
    (void)router().match(text, {});
  } catch (const RouteRefused&) {
  }

  const QVariantMap params{{QStringLiteral("chatId"), 7}, {QStringLiteral("channelId"), 3},
                           {QStringLiteral("topicName"), text}};
  QString location;
  try {
    location = router().namedLocation(QStringLiteral("/channel-chat/topic"), params);
  } catch (const RouteRefused&) {
    return 0;
  }
  const RouteMatch match = router().match(location, {});
  const RoutePage& page = match.pages.back();
  if (page.name != QLatin1String("/channel-chat/topic")) __builtin_trap();
  if (page.properties.value(QStringLiteral("topicName")).toString() != text) __builtin_trap();
  return 0;
}
