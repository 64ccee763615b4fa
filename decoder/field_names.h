// SPDX-License-Identifier: GPL-3.0-or-later
// Fields named by their captions, as the settings file and the command line name them: a list
// separated by commas, each name matched to a caption without its trailing blanks, in any case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora4 {

// A caption without the blanks that pad it to its column.
[[nodiscard]] std::string_view trimmedCaption(std::string_view caption);

// The field of that caption (blanks around the name aside, any case); no value when none has it.
[[nodiscard]] std::optional<int> fieldByCaption(std::string_view name);

struct FieldNames {
  std::vector<int> fields;            // in the order named, each once, at most `most`
  std::vector<std::string> problems;  // a name left out, and why
};

// The fields of a comma-separated list; empty names are skipped.
[[nodiscard]] FieldNames readFieldNames(std::string_view list, std::size_t most);

// The captions a user may name, one per line, indented by two blanks.
[[nodiscard]] std::string captionList();

}  // namespace velmora4
