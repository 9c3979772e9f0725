#pragma once

// Picking files with the system dialog and turning dropped items into files.

#include "domain/messages/entities/platform_file.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;
class QQuickItem;

// The last component of a name from outside (a drop, a picker, the clipboard): no
// folders, never "." or ".."; absent when nothing usable is left.
std::optional<QString> bareFileName(const QString& name);

// Picked URLs as files: local files by path, named by their bare name, with their size.
QList<PlatformFile> pickedFiles(const QList<QUrl>& urls);
// Without the files whose extension is an image extension.
QList<PlatformFile> withoutImages(QList<PlatformFile> files);

// Where the picker opens: the folder of the last accepted pick while it still
// exists, otherwise the user's home (never the program's working folder).
QString pickerStartFolder();
// Remembers the folder of the first local file picked.
void rememberPickerFolder(const QList<QUrl>& chosen);

// The system picker over `context`'s window, several image files; cancel gives none.
QCoro::Task<QList<PlatformFile>> pickImages(QQuickItem* context);
// The system picker, several files of any type but images; cancel gives absent.
QCoro::Task<std::optional<QList<PlatformFile>>> pickNonImageFiles(QQuickItem* context);

// One dropped item as the drop offers it.
struct DroppedItem {
  std::optional<QUrl> fileUri;
  std::optional<QByteArray> contents;
  std::optional<QString> suggestedName;
  std::optional<qint64> declaredSize;
};

// The items of a drop: one per URL; without URLs, the first image data, if any.
QList<DroppedItem> droppedItems(const QMimeData& data);

// Dropped items as files, in drop order. A local file is read off the UI thread.
QCoro::Task<QList<PlatformFile>> toPlatformFiles(QList<DroppedItem> items);
