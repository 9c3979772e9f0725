#pragma once

// One use case per organizations operation; each forwards to the repository.

#include "domain/organizations/repositories/organizations_repository.h"

#include <memory>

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
  WatchStream<QList<OrganizationEntity>> call() { return repository_->watchOrganizations(); }
};

class GetOrganizationByIdUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<OrganizationEntity> call(qint64 id) { return repository_->getOrganizationById(id); }
};

class RemoveOrganizationUseCase : public OrganizationsUseCase {
public:
  using OrganizationsUseCase::OrganizationsUseCase;
  QCoro::Task<> call(qint64 id) { return repository_->removeOrganization(id); }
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
  QCoro::Task<> call(std::optional<qint64> maxStreamDescriptionLength, std::optional<qint64> maxStreamNameLength,
                     qint64 organizationId) {
    return repository_->updateStreamSettings(maxStreamDescriptionLength, maxStreamNameLength, organizationId);
  }
};
