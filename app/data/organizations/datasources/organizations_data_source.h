#pragma once

// The two unauthenticated reads about an organization as a whole, on an HTTP
// client of its own without interceptors (no base URL, credentials or cookies).

#include "core/network/http_client.h"
#include "data/organizations/dto/server_emoji_list_dto.h"
#include "data/organizations/dto/server_settings_response_dto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

#include <memory>

class OrganizationsDataSource {
public:
  OrganizationsDataSource();

  // The longest a settings read may take: the link forms and the sign-in page wait on it.
  static constexpr std::chrono::milliseconds kSettingsDeadline{15'000};

  // GET baseUrl + "/api/v1/server_settings".
  QCoro::Task<ServerSettingsResponseDto> getOrganizationSettings(QString baseUrl);
  // GET of the emoji server's URL.
  QCoro::Task<ServerEmojiListDto> getOrganizationEmojiList(QString emojiServerUrl);

private:
  std::shared_ptr<HttpClient> client_;
};
