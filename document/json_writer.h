#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace molvane {

// Writes one JSON document as it goes, laid out byte for byte as
// nlohmann-json's dump(2) lays out the same tree: two blanks of indent per
// level, every member and element on a line of its own, "[]" and "{}" for
// empty containers. No tree of values is built: a report of a thousand
// results is written many times faster than one assembled first.
//
// Text is written as the library writes it with error_handler_t::replace:
// escaped where JSON asks, UTF-8 kept, bytes that are not UTF-8 (a file
// name from the command line need not be) replaced by U+FFFD. Numbers are
// formatted by the library's own dump, so that a value is written exactly
// as a tree would write it ("100000.0", not "1e+05"); a number that is not
// finite is null.
//
// Keys are not checked for repeats: a caller whose keys may repeat merges
// them first, as an object assigned member by member would.
// Indented: as dump(2). Compact: as dump(), the whole document on one line
// (a line of JSON Lines).
enum class JsonLayout { Indented, Compact };

class JsonWriter {
public:
    // With a sink, the text goes on to it in pieces of some 16 kB as it is
    // written, so that the whole document never sits in memory.
    explicit JsonWriter(std::ostream* sink = nullptr, JsonLayout layout = JsonLayout::Indented);

    // Room for a document of about this many bytes, when it stays in memory.
    void Reserve(std::size_t bytes);

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // A member's key; its value follows.
    void Key(std::string_view key);

    void Number(double value);
    void Integer(long long value);
    void Unsigned(std::uint64_t value);
    void Bool(bool value);
    void Null();
    void Text(std::string_view value);

    // Ends the document with a line end. Returns the whole text; with a sink
    // hands it the rest instead and returns an empty string.
    std::string Finish();

private:
    void Item();
    void Next();
    void Open(char bracket);
    void Close(char bracket);
    void String(std::string_view value);
    void AppendIndent(std::size_t depth, bool comma);
    void Pass(std::size_t atLeast);
    void FormatNumbers();

    std::string out_;
    std::ostream* sink_;
    bool compact_;
    std::vector<int> counts_;  // items so far in each open container
    std::string indent_ = ",\n";
    bool keyed_ = false;  // a key was written and waits for its value
    // Numbers written but not yet formatted, and where each goes in out_.
    std::vector<double> numbers_;
    std::vector<std::size_t> numberAt_;
    std::string tail_;  // out_ from the first such number on, while they go in
};

}  // namespace molvane
