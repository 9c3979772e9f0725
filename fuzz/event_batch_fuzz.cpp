// An answer of GET "/events", read strictly and turned into entities.

#include "core/json/format_exception.h"
#include "core/json/json_reader.h"
#include "data/real_time_events/dto/events_by_queue_id_dto.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto batch = EventByQueueIdResponseDto::fromJson(JsonReader::parse(fuzzBytes(data, size)));
    (void)batch.toEntity();
  } catch (const FormatException&) {
  }
  return 0;
}
