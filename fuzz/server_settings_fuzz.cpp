// The answer of GET "/server_settings", read strictly and turned into an entity.

#include "core/json/format_exception.h"
#include "core/json/json_reader.h"
#include "data/organizations/dto/server_settings_response_dto.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto settings = ServerSettingsResponseDto::fromJson(JsonReader::parse(fuzzBytes(data, size)));
    (void)settings.toEntity();
  } catch (const FormatException&) {
  }
  return 0;
}
