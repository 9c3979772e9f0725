/*
 * Answers the domain's organization calls by passing them to a local or a remote data source and
 * converting the DTOs that come back to entities. Stored organizations are read, watched and
 * changed through the local source, while server settings and the emoji list are fetched from the
 * remote one. Nothing here stores a remote answer, so a caller that wants a fetched limit or
 * address kept has to hand it to one of the update methods.
 */
#include "data/organizations/repositories_impl/organizations_repository_impl.h"

// Coroutines below keep their data source in a local: the repository may be
// gone by the time a statement or request comes back.

namespace {

QList<OrganizationEntity> toEntities(const QList<OrganizationDto>& dtos) {
  QList<OrganizationEntity> out;
  for (const auto& dto : dtos) out.append(dto.toEntity());
  return out;
}

}  // namespace

OrganizationsRepositoryImpl::OrganizationsRepositoryImpl(std::shared_ptr<OrganizationsLocalDataSource> local,
                                                         std::shared_ptr<OrganizationsDataSource> remote)
    : local_(std::move(local)), remote_(std::move(remote)) {}

QCoro::Task<OrganizationEntity> OrganizationsRepositoryImpl::addOrganization(OrganizationRequestEntity request) {
  const auto local = local_;
  // The result is built from the DTO the local source returns, not from the request.
  const OrganizationDto dto = co_await local->addOrganization(request.toDto());
  co_return dto.toEntity();
}

QCoro::Task<QList<OrganizationEntity>> OrganizationsRepositoryImpl::getAllOrganizations() {
  const auto local = local_;
  co_return toEntities(co_await local->getAllOrganizations());
}

WatchStream<QList<OrganizationEntity>> OrganizationsRepositoryImpl::watchOrganizations() {
  // Uses the same conversion as getAllOrganizations, so watchers and one-time readers get the same
  // entities.
  return local_->watchOrganizations().map(&toEntities);
}

QCoro::Task<OrganizationEntity> OrganizationsRepositoryImpl::getOrganizationById(qint64 id) {
  const auto local = local_;
  const OrganizationDto dto = co_await local->getOrganizationById(id);
  co_return dto.toEntity();
}

QCoro::Task<> OrganizationsRepositoryImpl::removeOrganization(qint64 id) {
  // Returns the source's own task. Without a co_await there is no coroutine frame here, hence no
  // local copy of the pointer.
  return local_->removeOrganization(id);
}

QCoro::Task<ServerSettingsEntity> OrganizationsRepositoryImpl::getOrganizationSettings(QString baseUrl) {
  const auto remote = remote_;
  const ServerSettingsResponseDto dto = co_await remote->getOrganizationSettings(std::move(baseUrl));
  co_return dto.toEntity();
}

QCoro::Task<ServerEmojiListEntity> OrganizationsRepositoryImpl::getOrganizationEmojiList(QString emojiServerUrl) {
  const auto remote = remote_;
  const ServerEmojiListDto dto = co_await remote->getOrganizationEmojiList(std::move(emojiServerUrl));
  co_return dto.toEntity();
}

QCoro::Task<std::optional<qint64>> OrganizationsRepositoryImpl::getOrganizationIdByComparableUrl(QString url) {
  return local_->getOrganizationIdByComparableUrl(std::move(url));
}

QCoro::Task<> OrganizationsRepositoryImpl::updateMeetingUrl(std::optional<QString> meetingUrl, qint64 organizationId) {
  const auto local = local_;
  co_await local->updateMeetingUrl(std::move(meetingUrl), organizationId);
}

QCoro::Task<> OrganizationsRepositoryImpl::updateEmojiServerUrl(std::optional<QString> emojiServerUrl,
                                                               qint64 organizationId) {
  const auto local = local_;
  co_await local->updateEmojiServerUrl(std::move(emojiServerUrl), organizationId);
}

QCoro::Task<> OrganizationsRepositoryImpl::updateStreamSettings(std::optional<qint64> maxStreamDescriptionLength,
                                                               std::optional<qint64> maxStreamNameLength,
                                                               qint64 organizationId) {
  const auto local = local_;
  // The id moves from last place to first in this call. The two limits have the same type, so
  // swapping them would still compile: the description length comes before the name length.
  co_await local->updateStreamSettings(organizationId, maxStreamDescriptionLength, maxStreamNameLength);
}
