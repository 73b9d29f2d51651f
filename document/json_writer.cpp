#include "document/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>

#include <nlohmann/json.hpp>

namespace molvane {

namespace {

constexpr std::size_t kPassSize = 16 * 1024;
// Numbers formatted together at most: some 40 kB waiting.
constexpr std::size_t kNumberBatch = 2048;

// Printable ASCII without quote or backslash, which the library writes as it is.
bool Plain(std::string_view value)
{
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

// A whole number has one decimal text: the library's is the same.
template <typename Whole>
void AppendWhole(std::string& out, Whole value)
{
    std::array<char, 24> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

}  // namespace

JsonWriter::JsonWriter(std::ostream* sink, JsonLayout layout) : sink_(sink), compact_(layout == JsonLayout::Compact)
{
    if (sink_ != nullptr)
        out_.reserve(kPassSize + 4 * 1024);
}

void JsonWriter::Reserve(std::size_t bytes)
{
    out_.reserve(bytes);
}

void JsonWriter::BeginObject()
{
    Open('{');
}

void JsonWriter::EndObject()
{
    Close('}');
}

void JsonWriter::BeginArray()
{
    Open('[');
}

void JsonWriter::EndArray()
{
    Close(']');
}

void JsonWriter::Key(std::string_view key)
{
    Next();
    String(key);
    out_.append(": ", compact_ ? 1 : 2);
    keyed_ = true;
}

void JsonWriter::Number(double value)
{
    Item();
    numberAt_.push_back(out_.size());
    numbers_.push_back(value);
    if (numbers_.size() >= kNumberBatch)
        FormatNumbers();
}

void JsonWriter::Integer(long long value)
{
    Item();
    AppendWhole(out_, value);
}

void JsonWriter::Unsigned(std::uint64_t value)
{
    Item();
    AppendWhole(out_, value);
}

void JsonWriter::Bool(bool value)
{
    Item();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null()
{
    Item();
    out_ += "null";
}

void JsonWriter::Text(std::string_view value)
{
    Item();
    String(value);
}

std::string JsonWriter::Finish()
{
    FormatNumbers();
    out_ += '\n';
    Pass(0);
    return std::move(out_);
}

void JsonWriter::String(std::string_view value)
{
    if (Plain(value)) {
        out_ += '"';
        out_ += value;
        out_ += '"';
        return;
    }
    out_ += nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Before a value: an array's separator and indent; a key has written them.
void JsonWriter::Item()
{
    if (keyed_)
        keyed_ = false;
    else
        Next();
}

void JsonWriter::Next()
{
    if (counts_.empty())
        return;
    const bool first = counts_.back()++ == 0;
    AppendIndent(counts_.size(), !first);
}

// A line end and the indent of depth levels, after a comma if asked.
void JsonWriter::AppendIndent(std::size_t depth, bool comma)
{
    if (compact_) {
        if (comma)
            out_ += ',';
        return;
    }
    const std::size_t length = 1 + 2 * depth;  // "\n" and the blanks
    if (indent_.size() < 1 + length)
        indent_.resize(1 + length, ' ');
    out_.append(indent_.data() + (comma ? 0 : 1), length + (comma ? 1 : 0));
}

void JsonWriter::Open(char bracket)
{
    Item();
    out_ += bracket;
    counts_.push_back(0);
}

void JsonWriter::Close(char bracket)
{
    const int count = counts_.back();
    counts_.pop_back();
    if (count > 0)
        AppendIndent(counts_.size(), false);
    out_ += bracket;
    Pass(kPassSize);
}

// Puts the numbers written since the last time in their places. The
// library's digits are not always the shortest, and it keeps a point in
// whole values: its own text, not std::to_chars', from one dump of them all
// ("[98.66,1.0,null]"), which costs half as much as a dump of each.
void JsonWriter::FormatNumbers()
{
    if (numbers_.empty())
        return;
    const std::string texts = nlohmann::json(numbers_).dump();
    const std::size_t first = numberAt_.front();
    tail_.assign(out_, first);
    out_.resize(first);
    const char* text = texts.data() + 1;  // past the '['
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        const char* textEnd = text;
        while (*textEnd != ',' && *textEnd != ']')
            ++textEnd;
        out_.append(text, textEnd);
        text = textEnd + 1;
        const std::size_t segmentEnd = i + 1 < numbers_.size() ? numberAt_[i + 1] : first + tail_.size();
        out_.append(tail_.data() + (numberAt_[i] - first), segmentEnd - numberAt_[i]);
    }
    numbers_.clear();
    numberAt_.clear();
}

// Hands what has gathered to the sink, when there is one and enough.
void JsonWriter::Pass(std::size_t atLeast)
{
    if (sink_ != nullptr && out_.size() >= atLeast && !out_.empty()) {
        FormatNumbers();
        sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
        out_.clear();
    }
}

}  // namespace molvane
