/*
 * Publishes the current translation root to the installed QML contexts, on install and again on
 * each localeChanged.
 */
#include "i18n/translation_provider.h"

TranslationProvider::TranslationProvider(LocaleSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
  connect(&settings_, &LocaleSettings::localeChanged, this, [this] {
    // Contexts are updated first, so listeners of this signal already see the new "t".
    publish();
    Q_EMIT localeChanged();
  });
}

void TranslationProvider::install(QQmlContext* context) {
  if (!context) return;
  contexts_.append(context);
  publish();
}

void TranslationProvider::publish() {
  // A QPointer turns null when its context is destroyed; the loop below dereferences without
  // checking.
  contexts_.removeAll(nullptr);
  auto* root = const_cast<Translations*>(&settings_.translations());
  for (const auto& context : std::as_const(contexts_)) {
    context->setContextProperty(QStringLiteral("t"), root);
  }
}
