// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/field_keys.h"

#include "decoder/field_catalogue.h"

namespace velmora4 {

std::string fieldKey(std::string_view caption) {
  std::string key;
  // gap marks a run of other characters since the last letter or digit. The "_" is written only
  // when the next letter or digit comes and the key is not empty, so no "_" lands at either end.
  bool gap = false;
  for (const char c : caption) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      gap = true;
      continue;
    }
    if (gap && !key.empty()) key += '_';
    gap = false;
    // Upper-case ASCII letters are shifted to lower case; digits and lower-case letters pass
    // unchanged.
    key += letter && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

const std::array<std::string, kFieldCount>& catalogueFieldKeys() {
  // Built on the first call and kept; every later call returns the same array.
  static const std::array<std::string, kFieldCount> keys = [] {
    std::array<std::string, kFieldCount> k;
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = fieldKey(FieldCatalogue[i].caption);
    return k;
  }();
  return keys;
}

}  // namespace velmora4
