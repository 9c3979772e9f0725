// A page of GET "/messages", read strictly and turned into entities.

#include "core/json/format_exception.h"
#include "core/json/json_reader.h"
#include "data/messages/dto/messages_response_dto.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const MessagesResponseDto page = MessagesResponseDto::fromJson(JsonReader::parse(fuzzBytes(data, size)));
    (void)page.toEntity(1);
  } catch (const FormatException&) {
  }
  return 0;
}
