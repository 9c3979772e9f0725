#pragma once

#include <memory>

#include "services/token_storage/secure_token_storage.h"

// The token storage over a store in memory, for unit tests.
class InMemoryTokenStorage : public SecureTokenStorage {
 public:
  InMemoryTokenStorage() : InMemoryTokenStorage(std::make_shared<InMemorySecureStore>()) {}

  // The raw entries, keyed as in the secure store.
  const QHash<QString, QString>& entries() const { return memory_->entries(); }

 private:
  explicit InMemoryTokenStorage(std::shared_ptr<InMemorySecureStore> memory)
      : SecureTokenStorage(memory), memory_(std::move(memory)) {}

  std::shared_ptr<InMemorySecureStore> memory_;
};
