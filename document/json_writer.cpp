#include "document/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>

#include <nlohmann/json.hpp>

namespace molvane {

namespace {

constexpr std::size_t kPassSize = 16 * 1024;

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

JsonWriter::JsonWriter(std::ostream* sink) : sink_(sink)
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
    out_.append(": ", 2);
    keyed_ = true;
}

void JsonWriter::Number(double value)
{
    Item();
    // The library's digits are not always the shortest, and it keeps a
    // point in whole values: its own text, not std::to_chars'.
    out_ += nlohmann::json(value).dump();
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

// Hands what has gathered to the sink, when there is one and enough.
void JsonWriter::Pass(std::size_t atLeast)
{
    if (sink_ != nullptr && out_.size() >= atLeast && !out_.empty()) {
        sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
        out_.clear();
    }
}

}  // namespace molvane
