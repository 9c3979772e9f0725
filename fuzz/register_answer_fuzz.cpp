// The answer of POST "/register", read strictly and turned into an entity.

#include "core/json/format_exception.h"
#include "core/json/json_reader.h"
#include "data/real_time_events/dto/register_queue_dto.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto answer = RegisterQueueResponseDto::fromJson(JsonReader::parse(fuzzBytes(data, size)));
    (void)answer.toEntity();
  } catch (const FormatException&) {
  }
  return 0;
}
