#pragma once

#include <QString>

// Base of every domain answer record.
struct ResponseEntity {
  QString msg;
};
