#pragma once

#include <QString>

// One of the maker's web services the organization offers.
struct KorvaneServiceEntity {
  QString name;
  QString description;
  QString serviceUrl;
  QString icon;  // image URL

  // The placeholder of loading skeletons.
  static KorvaneServiceEntity fake() {
    return KorvaneServiceEntity{QStringLiteral("Service name"), QStringLiteral("Service description"),
                                QStringLiteral("https://service.example.invalid/"),
                                QStringLiteral("https://images.example.invalid/service-icon.png")};
  }

  friend bool operator==(const KorvaneServiceEntity&, const KorvaneServiceEntity&) = default;
};

struct KorvaneServiceRequestEntity {
  QString id;  // the service's uuid
};
