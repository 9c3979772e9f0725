/*
 * An interface that offers only deletion through a base pointer.
 */
#pragma once

class RecentDmRepository {
public:
  virtual ~RecentDmRepository() = default;
};
