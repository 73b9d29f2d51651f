// The JSON writer against nlohmann-json's own dump(2) of the same tree.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "document/csv_table.h"
#include "document/json_writer.h"

namespace molvane {
namespace {

using Tree = nlohmann::ordered_json;

// Writes a tree through the writer, member by member.
void Emit(JsonWriter& writer, const Tree& value)
{
    // Emit feeds the writer one call per value, recursing into containers in the order the tree
    // holds them. Every value type the tree can hold maps to one writer call, and whatever falls
    // to the default branch, null above all, becomes Null, as dump writes it.
    switch (value.type()) {
    case Tree::value_t::object:
        writer.BeginObject();
        // ordered_json keeps members in insertion order, and dump writes them in that same order,
        // so both texts put the keys in one order and can be compared byte for byte.
        for (const auto& [key, member] : value.items()) {
            writer.Key(key);
            Emit(writer, member);
        }
        writer.EndObject();
        break;
    case Tree::value_t::array:
        writer.BeginArray();
        for (const Tree& element : value)
            Emit(writer, element);
        writer.EndArray();
        break;
    case Tree::value_t::string:
        writer.Text(value.get_ref<const std::string&>());
        break;
    case Tree::value_t::boolean:
        writer.Bool(value.get<bool>());
        break;
    case Tree::value_t::number_integer:
        writer.Integer(value.get<std::int64_t>());
        break;
    // A value above the int64 range, such as the uint64 maximum in the "whole numbers" case, is
    // stored as number_unsigned, so that case is what sends values down the Unsigned path.
    case Tree::value_t::number_unsigned:
        writer.Unsigned(value.get<std::uint64_t>());
        break;
    case Tree::value_t::number_float:
        writer.Number(value.get<double>());
        break;
    default:
        writer.Null();
        break;
    }
}

// A writer built with no sink keeps its text, and Finish returns all of it. With a sink, as in the
// last test, Finish returns nothing.
std::string Written(const Tree& tree, JsonLayout layout = JsonLayout::Indented)
{
    JsonWriter writer(nullptr, layout);
    Emit(writer, tree);
    return writer.Finish();
}

std::string Dumped(const Tree& tree, JsonLayout layout = JsonLayout::Indented)
{
    // Indent -1 is dump's one-line form and 2 the indented one. ensure_ascii false keeps UTF-8
    // bytes as they are, and the replace handler writes U+FFFD for bytes that are not UTF-8. The
    // "\n" matches the line end Finish puts after the document.
    return tree.dump(layout == JsonLayout::Compact ? -1 : 2, ' ', false, Tree::error_handler_t::replace) + "\n";
}

TEST(JsonWriter, LaysOutTreesAsTheLibraryDumpsThem)
{
    struct Case {
        const char* name;
        Tree tree;
    };
    const Case cases[] = {
        {"empty object", Tree::object()},
        {"empty array", Tree::array()},
        {"a number alone", 2.5},
        {"text alone", "x"},
        {"null alone", nullptr},
        {"empty containers inside",
         {{"object", Tree::object()},
          {"array", Tree::array()},
          {"both in an array", Tree::array({Tree::object(), Tree::array(), Tree::array({Tree::array()})})},
          {"deeper", {{"still empty", Tree::object()}}}}},
        {"filled containers, four deep",
         {{"a", {{"b", Tree::array({1, 2, {{"c", Tree::array({true, false, nullptr})}}})}}}, {"z", "end"}}},
        {"arrays of arrays", Tree::array({Tree::array({1, 2}), Tree::array({3}), Tree::array()})},
        {"an empty array last, then a member",
         {{"list", Tree::array({Tree::object({{"k", Tree::array()}})})}, {"after", 1}}},
        {"escaping",
         {{"quote\"", "a\"b"},
          {"back\\slash", "c\\d"},
          {"controls", "\n\t\r\b\f\x01\x1f"},
          {"del", "\x7f"},
          {"UTF-8 kept", "\xc2\xb5g \xe2\x80\x93 \xf0\x9f\x98\x80"},
          {"key \xc3\xa9", ""}}},
        {"not UTF-8, replaced",
         {{"file", "sc\xff" "an.sac"},
          {"cut short", "a\xc3"},
          {"bad continuation", "\xc3\x28"},
          {"surrogate", "\xed\xa0\x80"},
          {"overlong", "\xc0\xaf"},
          {"key \xfe", Tree::array({"\x80", "ok"})}}},
        {"whole numbers",
         Tree::array({0, -1, 42, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                      std::numeric_limits<std::uint64_t>::max()})},
        {"numbers that are not whole",
         {{"point", 0.1},
          {"whole double", 100000.0},
          {"negative zero", -0.0},
          {"large", 1e16},
          {"small", 5e-324},
          {"not a number", std::nan("")},
          {"infinite", std::numeric_limits<double>::infinity()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each tree is checked in both layouts, so empty containers, escapes and number forms must
        // come out the same with and without indentation.
        EXPECT_EQ(Written(c.tree), Dumped(c.tree));
        // A line of JSON Lines: dump() with no indent.
        EXPECT_EQ(Written(c.tree, JsonLayout::Compact), Dumped(c.tree, JsonLayout::Compact));
    }
}

// The library's digits are not always the shortest, and it keeps a point in
// whole values: std::to_chars would write other text for some of these.
TEST(JsonWriter, WritesNumbersAsTheLibraryDoes)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {100000.0, "100000.0"},
        {1e15, "1e+15"},
        {1e16, "1e+16"},
        {1e17, "1e+17"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {98.66, "98.66"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {2.225073858507201e-308, "2.225073858507201e-308"},  // the largest subnormal
        {DBL_MAX, "1.7976931348623157e+308"},
        // One digit more than the shortest, and another last digit.
        {-3.556169393814842e-26, "-3.5561693938148423e-26"},
        {-1.2635321889364135e+292, "-1.2635321889364134e+292"},
        {std::nan(""), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        // A fresh writer per value, so Finish returns that one number and its line end.
        JsonWriter writer;
        writer.Number(c.value);
        EXPECT_EQ(writer.Finish(), std::string(c.text) + "\n") << c.text;
    }

    // Powers of ten, whole numbers as doubles, 1e16 to 1e17, and doubles of
    // every exponent from a fixed seed, each as the library dumps it.
    std::vector<double> values;
    // The powers of ten run from below the smallest normal double up to near DBL_MAX, so
    // subnormals and both ends of the exponent range are covered.
    for (int exponent = -324; exponent <= 308; ++exponent)
        values.push_back(std::pow(10.0, exponent));
    // whole = whole * 3 + 1 gives 1, 4, 13, 40, and so on up to 1e18. Above 2^53 these doubles are
    // no longer the exact integers the loop computes, and they still must print as dump prints
    // them.
    for (double whole = 1.0; whole < 1e18; whole = whole * 3.0 + 1.0)
        values.push_back(whole);
    // Steps of 1e16 / 7 put about eight values between 1e16 and 1e17, the range the cases above
    // show in exponent form.
    for (double large = 1e16; large <= 1e17; large += 1e16 / 7.0)
        values.push_back(large);
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 20000; ++i) {
        // Random bits copied into a double hit every exponent and also NaN and infinity patterns.
        // The second value per round adds ordinary decimals below 100.
        const std::uint64_t bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(std::uniform_real_distribution<double>(0.0, 100.0)(random));
    }
    int differing = 0;
    for (const double value : values) {
        JsonWriter writer;
        writer.Number(value);
        const std::string text = writer.Finish();
        const std::string dumped = Tree(value).dump() + "\n";
        // Only the first five differences are printed, so a broad fault stays readable. Every
        // difference is still counted for the check below.
        if (text != dumped && ++differing <= 5)
            ADD_FAILURE() << "wrote " << text << "dump gives " << dumped;
    }
    EXPECT_EQ(differing, 0) << "of " << values.size();

    // All in one array, formatted in batches as a long report has them.
    JsonWriter writer;
    Tree tree = Tree::array();
    // The same values again, this time as members of one array, so numbers are written in sequence
    // within a single document rather than each alone.
    writer.BeginArray();
    for (const double value : values) {
        writer.Number(value);
        tree.push_back(value);
    }
    writer.EndArray();
    // EXPECT_TRUE on a bool prints only the failure, not both texts.
    EXPECT_TRUE(writer.Finish() == Dumped(tree));  // no diff of 1 MB when it fails
}

// What counts its pieces, to see a long document go out as it is written.
class PieceCounter : public std::stringbuf {
public:
    // pieces counts the calls to xsputn and largest holds the longest of them. Single characters
    // sent through overflow are not counted.
    int pieces = 0;
    std::streamsize largest = 0;

protected:
    // A block write such as ostream::write reaches the buffer through sputn, which calls this. The
    // text is still stored so the whole output can be compared afterwards.
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        ++pieces;
        largest = std::max(largest, count);
        return std::stringbuf::xsputn(text, count);
    }
};

TEST(JsonWriter, WithASinkHandsTheTextOnInPieces)
{
    Tree tree = Tree::array();
    // 5000 rows make a document of some 300 kB, far more than one 64 KiB piece.
    for (int i = 0; i < 5000; ++i)
        tree.push_back({{"index", i}, {"value", i / 7.0}, {"empty", Tree::array()}});

    PieceCounter counter;
    std::ostream sink(&counter);
    JsonWriter writer(&sink);
    Emit(writer, tree);
    // With a sink, Finish returns an empty string, because the text has already gone to the
    // stream.
    EXPECT_EQ(writer.Finish(), "");
    EXPECT_TRUE(counter.str() == Dumped(tree));  // no diff of 300 kB when it fails
    // More than ten pieces, none as large as 64 KiB, shows the writer hands text on as it goes
    // rather than holding the whole document until the end.
    EXPECT_GT(counter.pieces, 10);
    EXPECT_LT(counter.largest, 64 * 1024);
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

// The header is every column of any table, each in the order it is first seen, with "file" first.
// Each row carries its table's file name and is left empty under the columns that table lacks.
TEST(CsvTables, JoinUnderEveryColumnOfAnyWithTheFileFirst)
{
    // a.csv brings scan, time and N2, and b adds Ar. b's row fills N2 with 4 and Ar with "3,5",
    // which is quoted again because it holds a comma. c's blank line becomes a row of empty
    // fields, and empty.csv adds no row at all.
    const std::string joined = JoinCsvTables({
        {"a.csv", "scan,time,N2\n1,0,1e-9\n2,10,2e-9\n"},
        {"b, \"the second\".csv", "scan,time,Ar,N2\n1,,\"3,5\",4\n"},
        {"c.csv", "28\n\n5\n"},  // a single column with a value not measured
        {"empty.csv", ""},
    });
    EXPECT_EQ(joined,
              "file,scan,time,N2,Ar,28\n"
              "a.csv,1,0,1e-9,,\n"
              "a.csv,2,10,2e-9,,\n"
              "\"b, \"\"the second\"\".csv\",1,,4,\"3,5\",\n"
              "c.csv,,,,,\n"
              "c.csv,,,,,5\n");
    // Splitting undoes the quoting: a comma inside quotes stays, a doubled quote becomes one, and
    // an empty field between two commas is kept.
    EXPECT_EQ(SplitCsvLine("a,\"b,\"\"c\"\"\",,d"), (std::vector<std::string>{"a", "b,\"c\"", "", "d"}));
}

}  // namespace
}  // namespace molvane
