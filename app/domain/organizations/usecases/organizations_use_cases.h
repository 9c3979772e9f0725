/*
 * Lets callers depend on single organization operations instead of the whole repository. A common
 * base holds the shared repository, and the derived classes add a call() with the arguments of
 * their operation. All but one return the repository's task or stream directly and add no step of
 * their own. Removal is the exception: it is a coroutine that also works on the credential store,
 * and the order of its steps matters. The repository must not be null, as it is used without a
 * check.
 */
#pragma once

// One use case per organizations operation; each forwards to the repository.

#include "domain/organizations/repositories/organizations_repository.h"
#include "services/token_storage/token_storage.h"

#include <memory>

// Has no call() of its own, because the signatures differ between operations. The pointer is
// protected so that the derived classes can reach it.
class OrganizationsUseCase {
public:
  explicit OrganizationsUseCase(std::shared_ptr<OrganizationsRepository> repository)
      : repository_(std::move(repository)) {}

protected:
  std::shared_ptr<OrganizationsRepository> repository_;
};

class AddOrganizationUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<OrganizationEntity> call(OrganizationRequestEntity request) {
    return repository_->addOrganization(std::move(request));
  }
};

class GetAllOrganizationsUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<QList<OrganizationEntity>> call() { return repository_->getAllOrganizations(); }
};

class WatchOrganizationsUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  // Returns the stream at once; there is no task to await.
  WatchStream<QList<OrganizationEntity>> call() { return repository_->watchOrganizations(); }
};

class GetOrganizationByIdUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<OrganizationEntity> call(qint64 id) { return repository_->getOrganizationById(id); }
};

// Deletes the organization's credentials (API token, session id, CSRF token)
// and then its stored rows. When a credential cannot be deleted, the rows stay,
// so the organization is still listed and can be removed again.
class RemoveOrganizationUseCase : public OrganizationsUseCase {
public:
  // Without a token store only the stored rows are removed, and the organization isn't loaded
  // first.
  explicit RemoveOrganizationUseCase(std::shared_ptr<OrganizationsRepository> repository,
                                     std::shared_ptr<TokenStorage> tokens = nullptr)
      : OrganizationsUseCase(std::move(repository)), tokens_(std::move(tokens)) {}
  // Copies both pointers into a static coroutine instead of being one itself. A member coroutine
  // would reach them through this, which could dangle if the use case were destroyed while the
  // removal is suspended.
  QCoro::Task<> call(qint64 id) { return remove(repository_, tokens_, id); }

private:
  // The parameters are taken by value so that they live in the coroutine's frame and keep the
  // repository and the token store alive until the last step ends.
  static QCoro::Task<> remove(std::shared_ptr<OrganizationsRepository> repository,
                              std::shared_ptr<TokenStorage> tokens, qint64 id) {
    if (tokens) {
      // The organization must be read while its rows still exist, because its base URL is the
      // scope of the credentials. For an unknown id this await throws, and nothing has been
      // deleted yet.
      auto load = repository->getOrganizationById(id);
      const OrganizationEntity organization = co_await std::move(load);
      const QString scope = organization.baseUrl.trimmed();
      // The deletions run one after another, and an exception from one skips everything below it.
      // If deleting the session id throws, the API token is already gone, but the CSRF token and
      // the rows remain. Another call starts again from the load and requests all three deletions
      // anew.
      auto token = tokens->deleteToken(scope);
      co_await std::move(token);
      auto session = tokens->deleteSessionId(scope);
      co_await std::move(session);
      auto csrf = tokens->deleteCsrfToken(scope);
      co_await std::move(csrf);
    }
    // Rows go last: once they are gone, the base URL needed to find the credentials can no longer
    // be looked up by id.
    auto rows = repository->removeOrganization(id);
    co_await std::move(rows);
  }

  // May be null, which means there are no credentials to delete.
  std::shared_ptr<TokenStorage> tokens_;
};

class GetOrganizationIdByUrlUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<std::optional<qint64>> call(QString url) {
    return repository_->getOrganizationIdByComparableUrl(std::move(url));
  }
};

class GetOrganizationSettingsUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<ServerSettingsEntity> call(QString baseUrl) {
    return repository_->getOrganizationSettings(std::move(baseUrl));
  }
};

class GetOrganizationEmojiListUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<ServerEmojiListEntity> call(QString emojiServerUrl) {
    return repository_->getOrganizationEmojiList(std::move(emojiServerUrl));
  }
};

class UpdateOrganizationMeetingUrlUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<> call(std::optional<QString> meetingUrl, qint64 organizationId) {
    return repository_->updateMeetingUrl(std::move(meetingUrl), organizationId);
  }
};

class UpdateOrganizationEmojiServerUrlUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<> call(std::optional<QString> emojiServerUrl, qint64 organizationId) {
    return repository_->updateEmojiServerUrl(std::move(emojiServerUrl), organizationId);
  }
};

class UpdateStreamSettingsUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  // Keeps the repository's argument order, description length first; both lengths have the same
  // type, so the order must be checked by eye at each call.
  QCoro::Task<> call(std::optional<qint64> maxStreamDescriptionLength, std::optional<qint64> maxStreamNameLength,
                     qint64 organizationId) {
    return repository_->updateStreamSettings(maxStreamDescriptionLength, maxStreamNameLength, organizationId);
  }
};
