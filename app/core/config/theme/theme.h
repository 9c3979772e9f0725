#pragma once

// The theme every view reads: `Theme.scheme.primary`, `Theme.textColors.tertiary`,
// `Theme.type.bodyMedium`, `Theme.style.inputFill`... Its inputs are the brightness
// mode and the palette id; a change of either fades the colours over 200 ms.

#include "core/config/theme/theme_data.h"

#include <QObject>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QVariantAnimation>

class ThemeValues;

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
  Q_PROPERTY(QString paletteId READ paletteId WRITE setPaletteId NOTIFY paletteIdChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
  Q_PROPERTY(QObject* scheme READ scheme CONSTANT)
  Q_PROPERTY(QObject* textColors READ textColors CONSTANT)
  Q_PROPERTY(QObject* iconColors READ iconColors CONSTANT)
  Q_PROPERTY(QObject* cardColors READ cardColors CONSTANT)
  Q_PROPERTY(QObject* messageColors READ messageColors CONSTANT)
  Q_PROPERTY(QObject* noticeColors READ noticeColors CONSTANT)
  Q_PROPERTY(QObject* type READ type CONSTANT)
  Q_PROPERTY(QObject* lineHeight READ lineHeight CONSTANT)
  Q_PROPERTY(QObject* style READ style CONSTANT)

 public:
  // One theme for the process, shared by every engine.
  static Theme* instance();
  static Theme* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  bool dark() const { return dark_; }
  void setDark(bool dark);
  QString paletteId() const { return paletteId_; }
  // Stored ids are normalized ("dark_orange_warm" is "orange_warm"; unknown ids
  // take the first palette).
  void setPaletteId(const QString& id);
  QString fontFamily() const { return QStringLiteral("Montserrat"); }

  QObject* scheme() const;
  QObject* textColors() const;
  QObject* iconColors() const;
  QObject* cardColors() const;
  QObject* messageColors() const;
  QObject* noticeColors() const;
  QObject* type() const;
  QObject* lineHeight() const;
  QObject* style() const;

  // The theme the views show now (between two themes while fading) and the one they fade to.
  const ThemeData& shown() const { return shown_; }
  const ThemeData& target() const { return target_; }

 Q_SIGNALS:
  void darkChanged();
  void paletteIdChanged();
  // After every step of a fade and after every immediate change.
  void valuesChanged();

 private:
  // No default constructor: QML must take the shared instance through create().
  explicit Theme(QObject* parent);
  void rebuild();
  void show(const ThemeData& data);

  bool dark_ = true;
  QString paletteId_;
  ThemeData from_;
  ThemeData target_;
  ThemeData shown_;
  QVariantAnimation fade_;
  ThemeValues* values_ = nullptr;
};
