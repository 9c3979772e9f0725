// An emoji server's list, read with the order-keeping scan of "code_to_names".

#include "core/json/format_exception.h"
#include "core/json/json_reader.h"
#include "data/organizations/dto/server_emoji_list_dto.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto list = ServerEmojiListDto::fromJson(fuzzBytes(data, size));
    (void)list.toEntity();
    // What was read is written back and reads the same.
    if (!(ServerEmojiListDto::fromJson(list.toJson()) == list)) __builtin_trap();
  } catch (const FormatException&) {
  }
  return 0;
}
