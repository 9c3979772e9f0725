#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A file the user picked, dropped or pasted: a local path, its bytes, or both.
struct PlatformFile {
  std::optional<QString> path;
  QString name;
  qint64 size = 0;
  std::optional<QByteArray> bytes;

  bool hasPath() const { return path && !path->isEmpty(); }
  bool hasBytes() const { return bytes && !bytes->isEmpty(); }
};
