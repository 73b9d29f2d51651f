#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace molvane {

// The fields of one CSV line as CsvField writes them: quoted fields may hold
// commas and doubled quotes. A line end is not part of line.
std::vector<std::string> SplitCsvLine(std::string_view line);

// Several files' CSV tables (a header line, then rows; LF line ends) as one:
// a "file" column first, then every column any of them has, in the order
// first met; a row's cells under columns its file lacks are empty.
std::string JoinCsvTables(const std::vector<std::pair<std::string, std::string>>& fileTables);

}  // namespace molvane
