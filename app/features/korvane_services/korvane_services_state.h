/*
 * Defines the states of the service catalogue as alternatives of one variant. Comparing two
 * variants that hold the same alternative calls that type's operator, so even two loading states
 * in a row count as different.
 */
#pragma once

#include "domain/korvane/entities/korvane_service_entity.h"

#include <QList>

#include <variant>

// No two states are equal: every state reaches the view.
struct KorvaneServicesInitial {
  friend bool operator==(const KorvaneServicesInitial&, const KorvaneServicesInitial&) { return false; }
};
struct KorvaneServicesLoading {
  friend bool operator==(const KorvaneServicesLoading&, const KorvaneServicesLoading&) { return false; }
};
struct KorvaneServicesLoaded {
  QList<KorvaneServiceEntity> services;  // in the server's order
  friend bool operator==(const KorvaneServicesLoaded&, const KorvaneServicesLoaded&) { return false; }
};
// Carries no cause: the cubit only logs the exception's text.
struct KorvaneServicesError {
  friend bool operator==(const KorvaneServicesError&, const KorvaneServicesError&) { return false; }
};

using KorvaneServicesState =
    std::variant<KorvaneServicesInitial, KorvaneServicesLoading, KorvaneServicesLoaded, KorvaneServicesError>;
