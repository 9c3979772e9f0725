#pragma once

#include <QList>
#include <QString>

#include <optional>

struct PlatformEntity {
  QString url;
  // Lower-case hex SHA-256 of the bundle; "" when the index gives none.
  QString sha256;
  bool operator==(const PlatformEntity&) const = default;
};

struct VersionEntryEntity {
  QString version;
  QString shortVersion;
  PlatformEntity linux;
  std::optional<PlatformEntity> win;
  bool operator==(const VersionEntryEntity&) const = default;
};

struct ReleaseChannelEntity {
  QString version;
  QString shortVersion;
  bool operator==(const ReleaseChannelEntity&) const = default;
};

struct LatestEntity {
  ReleaseChannelEntity stable;
  ReleaseChannelEntity dev;
  bool operator==(const LatestEntity&) const = default;
};

struct VersionsEntity {
  QList<VersionEntryEntity> stable;
  QList<VersionEntryEntity> dev;
  bool operator==(const VersionsEntity&) const = default;
};

struct MinVersionEntity {
  QString minShortStable;
  bool operator==(const MinVersionEntity&) const = default;
};

struct UpdatePolicyEntity {
  MinVersionEntity minVersion;
  bool operator==(const UpdatePolicyEntity&) const = default;
};

struct PolicyEntity {
  UpdatePolicyEntity update;
  bool operator==(const PolicyEntity&) const = default;
};

struct SpecEntity {
  bool operator==(const SpecEntity&) const = default;
};

// The release index as the app uses it.
struct VersionConfigEntity {
  SpecEntity spec;
  PolicyEntity policy;
  LatestEntity latest;
  VersionsEntity versions;
  // Lower-case hex SHA-256 of the downloaded index bytes; empty until the use case fills it.
  QString sha256;
  // The index bytes carry a valid signature of the maker's key; set by the use case.
  bool signatureValid = false;
  bool operator==(const VersionConfigEntity&) const = default;
};
