#pragma once

// Push messages on platforms that deliver them. The desktop build has push
// messaging switched off, so nothing here is hooked up; it stays buildable
// and tested.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>

class GetOrganizationIdByUrlUseCase;

// A data message of the push service.
struct PushMessage {
  QJsonObject data;
};

// Handles a push message that arrived while the application was in the
// background: withdraws the notifications a removal message lists, or shows
// the pushed chat message. Failures are logged only. The organization lookup
// comes from the container when none is given.
QCoro::Task<> firebaseMessagingBackgroundHandler(PushMessage message,
                                                 std::shared_ptr<GetOrganizationIdByUrlUseCase> lookup = nullptr);

// The organization with that address; else the selected one; else `fallback`.
QCoro::Task<qint64> resolveOrganizationIdByRealmUrl(std::shared_ptr<GetOrganizationIdByUrlUseCase> lookup,
                                                    QString realmUrl, qint64 fallback);

// The tap handler of pushed notifications: keeps the payload for the next time
// the application is in the foreground and routes it when it already is.
void notificationTapBackgroundHandler(const QString& payload);
