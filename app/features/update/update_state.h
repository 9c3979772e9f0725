/*
 * Describes one moment of the update flow as a plain value: the result of the version check and
 * the progress of an installation. The two have separate status fields, so a new check can load
 * without disturbing the operation. A state is changed by filling a Changes object and calling
 * copyWith, which returns a new state.
 */
#pragma once

#include <QString>

#include <optional>
#include <variant>

#include "domain/update/entities/version_config_entity.h"

enum class UpdateStatus { initial, loading, success, failure };

// The order matters: the screen compares against it.
enum class UpdateOperationStatus { idle, downloading, installing, readyToRestart, failure };

// Marks an optional field of copyWith as cleared.
struct Cleared {};
inline constexpr Cleared cleared{};

// Tells three cases apart: no value keeps the field, a T sets it, and Cleared empties it. A plain
// optional could not distinguish keeping from clearing.
template <class T>
using Change = std::optional<std::variant<T, Cleared>>;

struct UpdateState {
  UpdateStatus status = UpdateStatus::initial;
  bool isUpdateRequired = false;
  bool isNewUpdateAvailable = false;
  QString currentVersion;
  QString actualVersion;
  std::optional<QString> errorMessage;
  std::optional<VersionConfigEntity> versionConfigEntity;
  UpdateOperationStatus operationStatus = UpdateOperationStatus::idle;
  qint64 downloadedBytes = 0;
  // The view model takes 0 as an unknown size and then reports a progress of -1.
  qint64 totalBytes = 0;
  std::optional<VersionEntryEntity> selectedVersion;
  std::optional<QString> updateError;
  bool isUpdateSecured = false;

  // Compares all fields, so two states are equal only when nothing differs.
  bool operator==(const UpdateState&) const = default;

  // Mirrors the fields of UpdateState; a field added there also needs an entry here and a line in
  // copyWith, or it cannot be changed this way.
  struct Changes {
    std::optional<UpdateStatus> status;
    std::optional<bool> isUpdateRequired;
    std::optional<bool> isNewUpdateAvailable;
    std::optional<QString> currentVersion;
    std::optional<QString> actualVersion;
    Change<QString> errorMessage;
    Change<VersionConfigEntity> versionConfigEntity;
    std::optional<UpdateOperationStatus> operationStatus;
    std::optional<qint64> downloadedBytes;
    std::optional<qint64> totalBytes;
    Change<VersionEntryEntity> selectedVersion;
    Change<QString> updateError;
    std::optional<bool> isUpdateSecured;
  };

  // Fields not given keep their values; the four optional ones can be cleared.
  UpdateState copyWith(const Changes& c) const {
    // Works on a copy, so the state it is called on stays as it was.
    UpdateState next = *this;
    if (c.status) next.status = *c.status;
    if (c.isUpdateRequired) next.isUpdateRequired = *c.isUpdateRequired;
    if (c.isNewUpdateAvailable) next.isNewUpdateAvailable = *c.isNewUpdateAvailable;
    if (c.currentVersion) next.currentVersion = *c.currentVersion;
    if (c.actualVersion) next.actualVersion = *c.actualVersion;
    apply(next.errorMessage, c.errorMessage);
    apply(next.versionConfigEntity, c.versionConfigEntity);
    if (c.operationStatus) next.operationStatus = *c.operationStatus;
    if (c.downloadedBytes) next.downloadedBytes = *c.downloadedBytes;
    if (c.totalBytes) next.totalBytes = *c.totalBytes;
    apply(next.selectedVersion, c.selectedVersion);
    apply(next.updateError, c.updateError);
    if (c.isUpdateSecured) next.isUpdateSecured = *c.isUpdateSecured;
    return next;
  }

 private:
  template <class T>
  static void apply(std::optional<T>& field, const Change<T>& change) {
    if (!change) return;
    // The outer optional is known to be filled here, so only setting and clearing remain.
    if (std::holds_alternative<Cleared>(*change)) {
      field.reset();
    } else {
      field = std::get<T>(*change);
    }
  }
};
