// Allocation of the record table and the text conversion its texts need.
#include "decoder/record_table.h"

namespace velmora4 {

DecodingState::DecodingState() : RecordTable(static_cast<std::size_t>(kRecordCapacity)) {
  for (auto& r : RecordTable) r.source.reserve(kSourceLength);
}

std::string latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace velmora4
