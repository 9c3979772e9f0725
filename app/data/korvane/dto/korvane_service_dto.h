/*
 * Holds the wire shapes of the service catalogue: an entry read from JSON and turned into an
 * entity, and a request made from its domain counterpart.
 */
#pragma once

#include "core/json/json_reader.h"
#include "domain/korvane/entities/korvane_service_entity.h"

#include <QString>

// A catalogue entry of "services/": every key a required text.
struct KorvaneServiceDto {
  QString uuid;
  QString name;
  QString description;
  QString serviceUrl;
  QString icon;

  static KorvaneServiceDto fromJson(const JsonReader& json) {
    // Positional: the order must follow the fields above. All five are QString, so a swapped pair
    // would still compile.
    return KorvaneServiceDto{json.str(QStringLiteral("uuid")), json.str(QStringLiteral("name")),
                             json.str(QStringLiteral("description")), json.str(QStringLiteral("service_url")),
                             json.str(QStringLiteral("icon"))};
  }
  // The uuid is dropped here; the entity gets the other four texts.
  KorvaneServiceEntity toEntity() const { return KorvaneServiceEntity{name, description, serviceUrl, icon}; }
};

struct KorvaneServiceRequestDto {
  QString id;

  static KorvaneServiceRequestDto fromEntity(const KorvaneServiceRequestEntity& entity) {
    return KorvaneServiceRequestDto{entity.id};
  }
};
