// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/field_names.h"

#include <algorithm>

#include "decoder/ascii_case.h"
#include "decoder/field_catalogue.h"
#include "decoder/text_conversions.h"

namespace velmora4 {
namespace {

// Only spaces are cut; an empty or all-blank string gives an empty view. E.g. "  X Link " gives "X
// Link".
std::string_view trimBlanks(std::string_view s) {
  const std::size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

}  // namespace

std::string_view trimmedCaption(std::string_view caption) { return trimBlanks(caption); }

// Both sides are trimmed and ASCII-folded, so "x link" finds X Link; the index returned is the
// row's, which the catalogue's static_assert makes equal to the field's number.
std::optional<int> fieldByCaption(std::string_view name) {
  name = trimBlanks(name);
  const auto known = std::find_if(FieldCatalogue.begin(), FieldCatalogue.end(), [&](const FieldDescriptor& d) {
    return equalsIgnoringAsciiCase(trimBlanks(d.caption), name);
  });
  if (known == FieldCatalogue.end()) return std::nullopt;
  return static_cast<int>(known - FieldCatalogue.begin());
}

FieldNames readFieldNames(std::string_view list, std::size_t most) {
  FieldNames named;
  // The "<=" lets the piece after a trailing comma be read; empty pieces are skipped, so "X
  // Link,,Camera Status," yields two fields and no problem.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    const std::string_view name = trimBlanks(list.substr(start, comma - start));
    start = comma + 1;
    if (name.empty()) continue;
    const std::optional<int> field = fieldByCaption(name);
    const std::string quoted = quotedForMessage(name);
    // Checked in order unknown, repeated, over the cap: a repeat beyond the cap is told as named
    // twice. With most = 2, three valid names keep two and tell the third as left out.
    if (!field) {
      named.problems.push_back("no field is called " + quoted);
    } else if (std::find(named.fields.begin(), named.fields.end(), *field) != named.fields.end()) {
      named.problems.push_back(quoted + " is named twice");
    } else if (named.fields.size() == most) {
      named.problems.push_back(quoted + " left out: the chart shows up to " + std::to_string(most) + " fields");
    } else {
      named.fields.push_back(*field);
    }
  }
  return named;
}

// Each trimmed caption on a line of its own, indented two spaces, in table order.
std::string captionList() {
  std::string list;
  for (const FieldDescriptor& d : FieldCatalogue) {
    list += "  ";
    list += trimBlanks(d.caption);
    list += '\n';
  }
  return list;
}

}  // namespace velmora4
