/*
 * Converts the release index between JSON, DTOs and domain entities. Reading starts at
 * VersionConfigDto::fromJson and goes down object by object, so an exception in a nested read
 * leaves no partial result. toJson and toEntity walk the same tree, but the entities are narrower
 * than the JSON: several fields are read and written back without reaching the domain.
 */
#include "data/update/dto/version_config_dto.h"

#include <QJsonArray>

namespace {

// The entity type is deduced from what the DTO's toEntity returns, so callers name neither type.
// Order is kept, and an empty list gives an empty list.
template <class Dto, class Entity = decltype(std::declval<Dto>().toEntity())>
QList<Entity> entities(const QList<Dto>& dtos) {
  QList<Entity> out;
  for (const auto& dto : dtos) out.append(dto.toEntity());
  return out;
}

template <class Dto>
QJsonArray jsonArray(const QList<Dto>& dtos) {
  QJsonArray out;
  for (const auto& dto : dtos) out.append(dto.toJson());
  return out;
}

}  // namespace

PlatformDto PlatformDto::fromJson(const JsonReader& json) { return {json.str("url"), json.optStr("sha256")}; }
QJsonObject PlatformDto::toJson() const {
  QJsonObject out{{"url", url}};
  // An absent hash leaves the key out, unlike an absent `win` in VersionEntryDto, which is written
  // as null.
  if (sha256) out.insert("sha256", *sha256);
  return out;
}
// The hash is normalised so that later comparisons need not care about case or stray blanks: "
// AB12 " becomes "ab12". An absent hash comes out empty, as a blank one does.
PlatformEntity PlatformDto::toEntity() const { return {url, sha256.value_or(QString()).trimmed().toLower()}; }

VersionEntryDto VersionEntryDto::fromJson(const JsonReader& json) {
  VersionEntryDto dto;
  dto.version = json.str("version");
  dto.shortVersion = json.str("short_version");
  dto.linux = PlatformDto::fromJson(json.object("linux"));
  // The Windows bundle may be missing, but once present it is read by the same rules as the Linux
  // one, so a bundle without a url fails the read.
  if (const auto win = json.optObject("win")) dto.win = PlatformDto::fromJson(*win);
  return dto;
}
QJsonObject VersionEntryDto::toJson() const {
  // Both outcomes for `win` are wrapped in QJsonValue because the two arms of the conditional need
  // one common type.
  return {{"version", version},
          {"short_version", shortVersion},
          {"linux", linux.toJson()},
          {"win", win ? QJsonValue(win->toJson()) : QJsonValue(QJsonValue::Null)}};
}
VersionEntryEntity VersionEntryDto::toEntity() const {
  // Wrapping the converted bundle in std::optional gives the conditional a type that std::nullopt
  // can convert to.
  return {version, shortVersion, linux.toEntity(), win ? std::optional(win->toEntity()) : std::nullopt};
}

ReleaseChannelDto ReleaseChannelDto::fromJson(const JsonReader& json) {
  // The values fill the members by position, so their order must follow the declaration; two
  // swapped strings would still compile.
  return {json.str("version"), json.str("short_version"), PlatformDto::fromJson(json.object("linux"))};
}
QJsonObject ReleaseChannelDto::toJson() const {
  return {{"version", version}, {"short_version", shortVersion}, {"linux", linux.toJson()}};
}
// The bundle is required on reading but is not passed on to the domain.
ReleaseChannelEntity ReleaseChannelDto::toEntity() const { return {version, shortVersion}; }

LatestDto LatestDto::fromJson(const JsonReader& json) {
  return {ReleaseChannelDto::fromJson(json.object("stable")), ReleaseChannelDto::fromJson(json.object("dev"))};
}
QJsonObject LatestDto::toJson() const { return {{"stable", stable.toJson()}, {"dev", dev.toJson()}}; }
LatestEntity LatestDto::toEntity() const { return {stable.toEntity(), dev.toEntity()}; }

VersionsDto VersionsDto::fromJson(const JsonReader& json) {
  // Every element goes through VersionEntryDto::fromJson, so one bad entry fails both lists.
  return {json.array("stable").map(&VersionEntryDto::fromJson), json.array("dev").map(&VersionEntryDto::fromJson)};
}
QJsonObject VersionsDto::toJson() const { return {{"stable", jsonArray(stable)}, {"dev", jsonArray(dev)}}; }
VersionsEntity VersionsDto::toEntity() const { return {entities(stable), entities(dev)}; }

MinVersionDto MinVersionDto::fromJson(const JsonReader& json) {
  // Four strings filled by position: keep this order equal to that of the members, as the compiler
  // cannot notice a mix-up.
  return {json.str("min_stable"), json.str("min_short_stable"), json.str("min_dev"), json.str("min_short_dev")};
}
QJsonObject MinVersionDto::toJson() const {
  return {{"min_stable", minStable}, {"min_short_stable", minShortStable}, {"min_dev", minDev}, {"min_short_dev", minShortDev}};
}
// Only the short stable minimum reaches the domain; the other three values stay in the DTO.
MinVersionEntity MinVersionDto::toEntity() const { return {minShortStable}; }

UpdatePolicyDto UpdatePolicyDto::fromJson(const JsonReader& json) { return {MinVersionDto::fromJson(json.object("min_version"))}; }
QJsonObject UpdatePolicyDto::toJson() const { return {{"min_version", minVersion.toJson()}}; }
UpdatePolicyEntity UpdatePolicyDto::toEntity() const { return {minVersion.toEntity()}; }

PolicyDto PolicyDto::fromJson(const JsonReader& json) { return {UpdatePolicyDto::fromJson(json.object("update"))}; }
QJsonObject PolicyDto::toJson() const { return {{"update", update.toJson()}}; }
PolicyEntity PolicyDto::toEntity() const { return {update.toEntity()}; }

SpecDto SpecDto::fromJson(const JsonReader& json) { return {json.str("schema_version")}; }
QJsonObject SpecDto::toJson() const { return {{"schema_version", schemaVersion}}; }
// The schema version is required on reading, yet the entity is built without it.
SpecEntity SpecDto::toEntity() const { return {}; }

VersionConfigDto VersionConfigDto::fromJson(const JsonReader& json) {
  return {SpecDto::fromJson(json.object("spec")), PolicyDto::fromJson(json.object("policy")),
          LatestDto::fromJson(json.object("latest")), VersionsDto::fromJson(json.object("versions"))};
}
QJsonObject VersionConfigDto::toJson() const {
  return {{"spec", spec.toJson()}, {"policy", policy.toJson()}, {"latest", latest.toJson()}, {"versions", versions.toJson()}};
}
VersionConfigEntity VersionConfigDto::toEntity() const {
  return {spec.toEntity(), policy.toEntity(), latest.toEntity(), versions.toEntity(), QString()};
}
