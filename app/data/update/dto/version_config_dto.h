/*
 * Holds the release index as a tree of plain value types with VersionConfigDto at the root. Each
 * type reads itself from JSON, writes itself back and maps itself to a domain entity, leaving
 * nested parts to their own types. Member order matters: every reader except that of
 * VersionEntryDto fills the members by position.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "core/json/json_reader.h"
#include "domain/update/entities/version_config_entity.h"

// The release index, read strictly: a missing or mistyped field fails the whole read.

struct PlatformDto {
  QString url;
  std::optional<QString> sha256;  // the bundle's SHA-256, hex
  static PlatformDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  PlatformEntity toEntity() const;
};

// One listed version. Unlike ReleaseChannelDto it can carry a Windows bundle, and its bundles do
// reach the entity.
struct VersionEntryDto {
  QString version;
  QString shortVersion;
  PlatformDto linux;
  // None when the entry has no Windows bundle; toJson then writes null.
  std::optional<PlatformDto> win;
  static VersionEntryDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  VersionEntryEntity toEntity() const;
};

struct ReleaseChannelDto {
  QString version;
  QString shortVersion;
  // Needed for a successful read and written back by toJson, but left out of the entity.
  PlatformDto linux;
  static ReleaseChannelDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  ReleaseChannelEntity toEntity() const;
};

struct LatestDto {
  ReleaseChannelDto stable;
  ReleaseChannelDto dev;
  static LatestDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  LatestEntity toEntity() const;
};

struct VersionsDto {
  // Kept in the order of the index, also by toJson and toEntity.
  QList<VersionEntryDto> stable;
  QList<VersionEntryDto> dev;
  static VersionsDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  VersionsEntity toEntity() const;
};

struct MinVersionDto {
  QString minStable;
  // The only one of the four that toEntity passes on.
  QString minShortStable;
  QString minDev;
  QString minShortDev;
  static MinVersionDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  MinVersionEntity toEntity() const;
};

struct UpdatePolicyDto {
  MinVersionDto minVersion;
  static UpdatePolicyDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  UpdatePolicyEntity toEntity() const;
};

struct PolicyDto {
  UpdatePolicyDto update;
  static PolicyDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  PolicyEntity toEntity() const;
};

struct SpecDto {
  // Held as text, so a JSON number in this place fails the read.
  QString schemaVersion;
  static SpecDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  SpecEntity toEntity() const;
};

struct VersionConfigDto {
  SpecDto spec;
  PolicyDto policy;
  LatestDto latest;
  VersionsDto versions;
  static VersionConfigDto fromJson(const JsonReader& json);
  QJsonObject toJson() const;
  // sha256 stays empty.
  VersionConfigEntity toEntity() const;
};
