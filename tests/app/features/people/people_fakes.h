/*
 * Stands in for the server's user data in tests: a test fills the public fields, runs the code and
 * then reads back what was asked. Each supported call first records itself, then waits at a gate
 * of its own, and only then looks at the failure settings and the data. Whatever a test changes
 * while a call is held therefore still shapes that call's answer. To hold calls, set hold before
 * they start, and later call release().
 */
#pragma once

// A users repository whose people, presences and refusals a test writes, and
// whose answers it may hold back, for the people pickers and member lists.

#include "../chat/conversation_fakes.h"

#include "domain/common/entities/server_exception_entity.h"

#include <QMap>

namespace people_testing {

using conversation_testing::Gate;

inline UserEntity person(qint64 id, const QString& name, const QString& email = {}, bool active = true) {
  UserEntity u;
  u.userId = id;
  u.fullName = name;
  u.email = email.isEmpty() ? QStringLiteral("u%1@test").arg(id) : email;
  u.isActive = active;
  return u;
}

inline PresenceEntity presence(PresenceStatus status, qint64 timestamp = 1700000000) {
  PresenceEntity p;
  p.aggregated = PresenceDetailEntity{status, timestamp};
  return p;
}

class PeopleRepository : public UsersRepository {
 public:
  QList<UserEntity> people;
  QMap<QString, PresenceEntity> presences;
  bool hold = false;
  bool failUsers = false;
  bool failPresences = false;
  // Thrown by addSubscribersToChannel when set.
  std::optional<QString> refusal;
  // One entry for each getUsers call, recorded before the gate, so a held call can already be
  // seen.
  QList<std::optional<QList<qint64>>> usersAsked;
  int presencesAsked = 0;
  QList<AddSubscribersToChannelEntity> added;
  QList<std::shared_ptr<Gate>> gates;

  QCoro::Task<QList<UserEntity>> getUsers(UsersRequestEntity request) override {
    usersAsked.append(request.userIds);
    co_await held();
    if (failUsers) throw std::runtime_error("users refused");
    // A copy: co_return of a member would move it away.
    if (!request.userIds) co_return QList<UserEntity>(people);
    QList<UserEntity> out;
    // Answers in the order of the requested ids: an unknown id is left out, and a repeated one
    // gives its user again.
    for (qint64 id : *request.userIds) {
      for (const UserEntity& u : people) {
        if (u.userId == id) out.append(u);
      }
    }
    co_return out;
  }
  QCoro::Task<PresencesResponseEntity> getAllPresences() override {
    ++presencesAsked;
    co_await held();
    if (failPresences) throw std::runtime_error("presences refused");
    PresencesResponseEntity r;
    r.presences = presences;
    co_return r;
  }
  QCoro::Task<> addSubscribersToChannel(AddSubscribersToChannelEntity request) override {
    added.append(request);
    co_await held();
    if (refusal) throw ServerExceptionEntity(*refusal, QStringLiteral("BAD_REQUEST"));
  }
  // With no co_await or co_return in its body this is a plain function, so it throws at the call
  // itself and not when the task is awaited.
  QCoro::Task<UserEntity> getUserById(qint64) override { throw unused(); }
  QCoro::Task<UserEntity> getOwnUser() override { throw unused(); }
  QCoro::Task<UserStatusEntity> getUserStatus(UserStatusRequestEntity) override { throw unused(); }
  QCoro::Task<> updateMyStatus(UpdateMyStatusRequestEntity) override { throw unused(); }
  QCoro::Task<UserPresenceResponseEntity> getUserPresence(UserPresenceRequestEntity) override { throw unused(); }
  QCoro::Task<UpdatePresenceResponseEntity> updatePresence(UpdatePresenceRequestEntity) override { throw unused(); }
  QCoro::Task<QList<SubscriptionEntity>> getSubscribedChannels(bool) override { throw unused(); }
  QCoro::Task<UpdateSubscriptionResponseEntity> updateSubscriptionSettings(UpdateSubscriptionRequestEntity) override {
    throw unused();
  }
  QCoro::Task<ChannelByIdResponseEntity> getChannelById(ChannelByIdRequestEntity) override { throw unused(); }
  QCoro::Task<ChannelMembersResponseEntity> getChannelMembers(ChannelMembersRequestEntity) override {
    throw unused();
  }
  QCoro::Task<QList<TopicEntity>> getChannelTopics(qint64) override { throw unused(); }

  // Opens the gates made so far. While hold stays true, later calls get closed ones.
  void release() {
    for (auto& g : gates) g->open = true;
  }

 private:
  // The gate's state is fixed when the call begins, so clearing hold afterwards does not free a
  // waiting call.
  QCoro::Task<> held() {
    auto gate = std::make_shared<Gate>();
    gate->open = !hold;
    gates.append(gate);
    co_await gate->wait();
  }
  static std::logic_error unused() { return std::logic_error("not used here"); }
};

}  // namespace people_testing
