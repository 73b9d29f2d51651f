/*
 * Reads and merges CSV text. SplitCsvLine breaks one line into fields and undoes the quoting that
 * CsvField applies. JoinCsvTables calls it first on every table's header, building one union of
 * column names and, for each file, a map from its columns to places in that union. It then calls
 * it on every data row, scatters the row's fields into the union's order, and writes them back
 * through CsvField behind a cell holding the file's name.
 */
#include "document/csv_table.h"

#include <algorithm>

#include "document/report_text.h"

namespace molvane {

std::vector<std::string> SplitCsvLine(std::string_view line)
{
    // The result starts with one empty field, so an empty line gives one empty field and a
    // trailing comma gives a last empty one; for example "a," yields "a" and "".
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote, and stepping i past the second
            // quote keeps it from closing the field. A lone quote closes the quoting. Outside
            // quotes, a quote anywhere opens it, so a"b"c reads as abc.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string JoinCsvTables(const std::vector<std::pair<std::string, std::string>>& fileTables)
{
    // The union of the headers first.
    std::vector<std::string> columns;
    // where[f][i] is the union index of file f's i-th header field. Every file gets an entry, even
    // one with an empty table, so where lines up with fileTables by index.
    std::vector<std::vector<std::size_t>> where;  // per file: its columns' places in the union
    for (const auto& [file, table] : fileTables) {
        const std::string_view text(table);
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::vector<std::size_t>& places = where.emplace_back();
        if (end == 0)
            continue;
        for (std::string& name : SplitCsvLine(text.substr(0, end))) {
            // The search skips union columns this file has already claimed. A header "x,x" makes
            // two columns named x, a later "x,x" reuses both, and a later "x" reuses only the
            // first.
            auto at = std::find(columns.begin(), columns.end(), name);
            // A name twice in one file's header keeps both columns.
            while (at != columns.end() &&
                   std::find(places.begin(), places.end(), static_cast<std::size_t>(at - columns.begin())) != places.end())
                at = std::find(at + 1, columns.end(), name);
            if (at == columns.end()) {
                columns.push_back(std::move(name));
                at = columns.end() - 1;
            }
            places.push_back(static_cast<std::size_t>(at - columns.begin()));
        }
    }
    // The joined header is "file", then every union name requoted by CsvField.
    std::string out = "file";
    for (const std::string& name : columns)
        out += ',' + CsvField(name);
    out += '\n';
    std::vector<std::string> cells(columns.size());
    for (std::size_t f = 0; f < fileTables.size(); ++f) {
        const std::string_view text(fileTables[f].second);
        const std::string file = CsvField(fileTables[f].first);
        // Rows begin after the header line. start sits on each line's '\n' and is stepped past it,
        // so a last row without a line end is still read, and a final '\n' adds no empty row.
        std::size_t start = std::min(text.find('\n'), text.size());
        while (start < text.size()) {
            ++start;  // past the line end
            if (start >= text.size())
                break;
            // An empty line is a row too: one column, not measured.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            // The cells are cleared for each row, so a file's missing columns and a short row's
            // missing fields stay empty instead of keeping the previous row's values.
            std::fill(cells.begin(), cells.end(), std::string());
            const std::vector<std::string> fields = SplitCsvLine(text.substr(start, end - start));
            // Fields beyond the file's header count are dropped. A file with an empty header gives
            // rows of only its name and empty cells.
            for (std::size_t i = 0; i < fields.size() && i < where[f].size(); ++i)
                cells[where[f][i]] = fields[i];
            out += file;
            for (const std::string& cell : cells)
                out += ',' + CsvField(cell);
            out += '\n';
            start = end;
        }
    }
    return out;
}

}  // namespace molvane
