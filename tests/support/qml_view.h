#pragma once

// Loads a QML file into an offscreen window for view tests.

#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>

#include <memory>

namespace testing_support {

// Every item under root, depth first.
inline void collect(QQuickItem* root, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    out.append(child);
    collect(child, out);
  }
}

class QmlView {
 public:
  explicit QmlView(const QUrl& source, QSize size = {800, 600}) {
    // Screens import the router's module.
    registerNavigationQmlTypes();
    view_ = std::make_unique<QQuickView>();
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(size);
    source_ = source;
    // Every view reads its texts through `t`.
    translations_ = std::make_unique<TranslationProvider>();
    translations_->install(view_->rootContext());
  }
  ~QmlView() {
    view_.reset();
    // Items hand some of their scene-graph objects (a canvas's texture) to
    // deleteLater; they go with the view, not at the process end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QmlView(const QmlView&) = delete;
  QmlView& operator=(const QmlView&) = delete;
  QQmlContext* context() { return view_->rootContext(); }
  QQmlEngine* engine() { return view_->engine(); }
  // Loads the source and shows the window; false when QML reported errors.
  bool load() {
    view_->setSource(source_);
    if (view_->status() != QQuickView::Ready) return false;
    view_->show();
    return true;
  }
  QString errors() const {
    QString out;
    for (const auto& e : view_->errors()) out += e.toString() + QLatin1Char('\n');
    return out;
  }
  QQuickView* window() { return view_.get(); }
  QQuickItem* root() { return view_->rootObject(); }
  template <typename T = QObject>
  T* find(const QString& objectName) { return root() ? root()->findChild<T*>(objectName) : nullptr; }

 private:
  std::unique_ptr<TranslationProvider> translations_;
  std::unique_ptr<QQuickView> view_;
  QUrl source_;
};

}  // namespace testing_support
