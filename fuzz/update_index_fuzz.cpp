// The release index of the update host, read strictly and turned into an entity.

#include "core/json/format_exception.h"
#include "core/json/json_reader.h"
#include "data/update/dto/version_config_dto.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto index = VersionConfigDto::fromJson(JsonReader::parse(fuzzBytes(data, size)));
    (void)index.toEntity();
  } catch (const FormatException&) {
  }
  return 0;
}
