#include "analysis/gas_library.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "analysis/readers/reader_text.h"
#include "element_data/file_io.h"

namespace molvane {

namespace {

constexpr int kMaxCount = 999;      // atoms of one element in a formula
constexpr int kMaxCharge = 2;       // a whole-mass scan sees charge 2 at half the mass
constexpr double kMaxSensitivity = 1000.0;

// Concatenates; GCC 12 warns falsely (-Wrestrict) on "text" + std::string&&.
template <typename... Parts>
std::string Cat(const Parts&... parts)
{
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

std::optional<double> Number(std::string_view text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Atoms of a formula without charge; an empty string when it parsed, else why not.
std::string ParseAtoms(std::string_view text, SymbolCounts& atoms, const ElementTable* table)
{
    atoms.clear();
    if (text.empty())
        return "an empty formula";
    long long total = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c < 'A' || c > 'Z')
            return Cat("\"", std::string(1, c), "\" where an element symbol should start");
        std::string symbol(1, c);
        ++i;
        if (i < text.size() && text[i] >= 'a' && text[i] <= 'z')
            symbol += text[i++];
        if (table != nullptr && table->FindTypedSymbol(symbol) < 0)
            return Cat("unknown element \"", symbol, "\"");
        int count = 1;
        if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            const char* first = text.data() + i;
            const auto [end, error] = std::from_chars(first, text.data() + text.size(), count);
            if (error != std::errc() || count < 1 || count > kMaxCount)
                return Cat("a count of ", symbol, " that is not 1 to ", std::to_string(kMaxCount));
            i += static_cast<std::size_t>(end - first);
        }
        total += count;
        if (total > kMaxCount)
            return Cat("more than ", std::to_string(kMaxCount), " atoms");
        // The same element written twice (C2H5OH) counts once.
        const auto same = std::find_if(atoms.begin(), atoms.end(), [&symbol](const auto& a) { return a.first == symbol; });
        if (same != atoms.end())
            same->second += count;
        else
            atoms.emplace_back(std::move(symbol), count);
    }
    return {};
}

class Parser {
public:
    Parser(GasLibrary& out, const ElementTable* table) : out_(out), table_(table) {}

    LibraryReadResult Run(std::string_view text)
    {
        out_.gases.clear();
        int number = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            ++number;
            std::string_view line = text.substr(start, end - start);
            while (!line.empty() && line.back() == '\r')  // CR LF, and CR LF written again as CR CR LF
                line.remove_suffix(1);
            if (!Line(number, reading::Trim(line)))
                return {false, message_};
            start = end + 1;
        }
        if (!Finish())
            return {false, message_};
        if (out_.gases.empty())
            return {false, "the library holds no gas"};
        return {true, {}};
    }

private:
    bool Fail(int line, const std::string& why)
    {
        message_ = Cat("line ", std::to_string(line), ": ", why);
        return false;
    }

    bool Line(int number, std::string_view line)
    {
        if (line.empty() || line.front() == '#')
            return true;
        // What a line holds is shown in messages and reports: text alone.
        const bool plain = std::all_of(line.begin(), line.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; });
        if (!plain) {
            std::string spaced(line);
            std::replace(spaced.begin(), spaced.end(), '\t', ' ');
            if (reading::Printable(spaced, spaced.size()) != spaced)
                return Fail(number, "a control byte or text that is not UTF-8; the library is a UTF-8 text file");
        }
        const std::size_t blank = line.find_first_of(" \t");
        const std::string_view keyword = line.substr(0, blank);
        const std::string_view value = blank == std::string_view::npos ? std::string_view() : reading::Trim(line.substr(blank));
        if (keyword == "gas")
            return Gas(number, value);
        if (keyword != "formula" && keyword != "sensitivity" && keyword != "source" && keyword != "fragment")
            return Fail(number, Cat("\"", reading::Printable(keyword, 40), "\" is not a keyword of the library (gas, formula, sensitivity, source, fragment)"));
        if (out_.gases.empty())
            return Fail(number, Cat("\"", keyword, "\" before the first \"gas\" line"));
        if (value.empty())
            return Fail(number, Cat("\"", keyword, "\" without a value"));
        GasEntry& gas = out_.gases.back();
        if (keyword == "formula") {
            if (formulaLine_ != 0)
                return Fail(number, Cat("a second formula for \"", gas.name, "\""));
            formulaLine_ = number;
            if (value == "-")
                return true;
            SymbolCounts atoms;
            if (const std::string why = ParseAtoms(value, atoms, table_); !why.empty())
                return Fail(number, Cat("the formula \"", reading::Printable(value, 40), "\" has ", why));
            gas.formula = std::string(value);
            return true;
        }
        if (keyword == "sensitivity") {
            if (sensitivityLine_ != 0)
                return Fail(number, Cat("a second sensitivity for \"", gas.name, "\""));
            const std::optional<double> s = Number(value);
            if (!s || !(*s > 0.0) || *s > kMaxSensitivity)
                return Fail(number, Cat("the sensitivity \"", reading::Printable(value, 40), "\" is not a number above 0 and at most 1000"));
            sensitivityLine_ = number;
            gas.sensitivity = *s;
            return true;
        }
        if (keyword == "source") {
            gas.sources.emplace_back(value);
            return true;
        }
        return Fragment(number, gas, value);
    }

    bool Fragment(int number, GasEntry& gas, std::string_view value)
    {
        if (static_cast<int>(gas.fragments.size()) >= kMaxFragmentsPerGas)
            return Fail(number, Cat("more than ", std::to_string(kMaxFragmentsPerGas), " fragments for \"", gas.name, "\""));
        const std::size_t blank = value.find_first_of(" \t");
        if (blank == std::string_view::npos)
            return Fail(number, "a fragment needs an ion and an intensity: \"fragment N2+ 100\"");
        GasFragment fragment;
        fragment.text = std::string(value.substr(0, blank));
        std::string_view ion = fragment.text;
        while (!ion.empty() && ion.back() == '+') {
            ion.remove_suffix(1);
            ++fragment.charge;
        }
        --fragment.charge;
        if (fragment.charge < 1 || fragment.charge > kMaxCharge)
            return Fail(number, Cat("the ion \"", fragment.text, "\" needs a charge of + or ++ at its end"));
        if (const std::string why = ParseAtoms(ion, fragment.atoms, table_); !why.empty())
            return Fail(number, Cat("the ion \"", fragment.text, "\" has ", why));
        const std::string_view figure = reading::Trim(value.substr(blank));
        const std::optional<double> intensity = Number(figure);
        if (!intensity || !(*intensity > 0.0) || *intensity > 100.0)
            return Fail(number, Cat("the intensity \"", reading::Printable(figure, 40), "\" is not a number above 0 and at most 100"));
        fragment.intensity = *intensity;
        for (const GasFragment& other : gas.fragments)
            if (other.charge == fragment.charge && other.atoms.size() == fragment.atoms.size() &&
                std::is_permutation(other.atoms.begin(), other.atoms.end(), fragment.atoms.begin()))
                return Fail(number, Cat("the ion \"", fragment.text, "\" is listed twice for \"", gas.name, "\""));
        gas.fragments.push_back(std::move(fragment));
        return true;
    }

    bool Gas(int number, std::string_view name)
    {
        if (!Finish())
            return false;
        if (name.empty())
            return Fail(number, "a gas without a name");
        if (static_cast<int>(out_.gases.size()) >= kMaxGases)
            return Fail(number, Cat("more than ", std::to_string(kMaxGases), " gases"));
        for (const GasEntry& other : out_.gases)
            if (reading::EqualsNoCase(other.name, name))
                return Fail(number, Cat("a second gas named \"", name, "\" (the first is on line ", std::to_string(other.line), ")"));
        GasEntry gas;
        gas.name = std::string(name);
        gas.line = number;
        out_.gases.push_back(std::move(gas));
        formulaLine_ = sensitivityLine_ = 0;
        return true;
    }

    // Checks the entry just ended.
    bool Finish()
    {
        if (out_.gases.empty())
            return true;
        const GasEntry& gas = out_.gases.back();
        const auto missing = [&](const char* what) {
            return Fail(gas.line, Cat("the gas \"", gas.name, "\" has no ", what));
        };
        if (formulaLine_ == 0)
            return missing("formula (\"formula -\" for a family)");
        if (sensitivityLine_ == 0)
            return missing("sensitivity");
        if (gas.sources.empty())
            return missing("source");
        if (gas.fragments.empty())
            return missing("fragment");
        const auto strongest = std::max_element(gas.fragments.begin(), gas.fragments.end(),
                                                [](const GasFragment& a, const GasFragment& b) { return a.intensity < b.intensity; });
        if (strongest->intensity != 100.0)
            return Fail(gas.line, Cat("the strongest fragment of \"", gas.name, "\" is not 100"));
        return true;
    }

    GasLibrary& out_;
    const ElementTable* table_;
    std::string message_;
    int formulaLine_ = 0;
    int sensitivityLine_ = 0;
};

}  // namespace

std::string GasEntry::Source() const
{
    std::string text;
    for (const std::string& source : sources)
        text += (text.empty() ? "" : "; ") + source;
    return text;
}

const GasEntry* GasLibrary::Find(std::string_view name) const
{
    for (const GasEntry& gas : gases)
        if (reading::EqualsNoCase(gas.name, name))
            return &gas;
    return nullptr;
}

LibraryReadResult ParseGasLibrary(std::string_view text, GasLibrary& out, const ElementTable* table)
{
    return Parser(out, table).Run(text);
}

LibraryReadResult ReadGasLibraryFile(const std::string& path, GasLibrary& out, const ElementTable* table)
{
    std::string bytes;
    const FileRead read = ReadFileAtMost(path, kMaxLibraryBytes, bytes);
    switch (read.status) {
    case FileRead::Status::Read:
        break;
    case FileRead::Status::TooLarge:
        return {false, "the file is larger than 1 MiB, too large for a gas library"};
    case FileRead::Status::OutOfMemory:
        return {false, "there is not enough memory to read it"};
    case FileRead::Status::CannotOpen:
    case FileRead::Status::CannotRead:
        return {false, read.error != 0 ? std::string(std::generic_category().message(read.error)) : "it cannot be read"};
    }
    return ParseGasLibrary(bytes, out, table);
}

const GasLibrary& BuiltInGasLibrary()
{
    static const GasLibrary library = [] {
        GasLibrary parsed;
        // The build checks the file (a test parses it); a broken one gives an empty library.
        if (!ParseGasLibrary(BuiltInGasLibraryText(), parsed).ok)
            parsed.gases.clear();
        return parsed;
    }();
    return library;
}

GasLibrary MergeGasLibraries(const GasLibrary& base, const GasLibrary& user, const std::string& userOrigin)
{
    GasLibrary merged = base;
    merged.origin = base.origin + " with " + userOrigin;
    for (const GasEntry& gas : user.gases) {
        const auto same = std::find_if(merged.gases.begin(), merged.gases.end(),
                                       [&gas](const GasEntry& g) { return reading::EqualsNoCase(g.name, gas.name); });
        if (same != merged.gases.end())
            *same = gas;
        else
            merged.gases.push_back(gas);
    }
    return merged;
}

std::optional<Composition> ResolveAtoms(const ElementTable& table, const SymbolCounts& atoms)
{
    Composition composition{};
    for (const auto& [symbol, count] : atoms) {
        const int slot = table.FindTypedSymbol(symbol);
        if (slot < 0 || slot >= kCompositionSlots || table.records[static_cast<std::size_t>(slot)].NominalMass() <= 0)
            return std::nullopt;
        composition[static_cast<std::size_t>(slot)] += count;
    }
    return composition;
}

namespace {

SymbolCounts Sorted(SymbolCounts atoms)
{
    std::sort(atoms.begin(), atoms.end());
    return atoms;
}

}  // namespace

IonGasIndex::IonGasIndex(const GasLibrary& library)
{
    struct Giver {
        std::string text;
        double intensity;
    };
    std::map<std::pair<SymbolCounts, int>, std::vector<Giver>> givers;
    for (const GasEntry& gas : library.gases) {
        SymbolCounts own;
        const bool hasFormula = gas.formula && ParseAtoms(*gas.formula, own, nullptr).empty();
        own = Sorted(std::move(own));
        for (const GasFragment& fragment : gas.fragments) {
            const std::pair<SymbolCounts, int> key(Sorted(fragment.atoms), fragment.charge);
            IonGases& ion = ions_[key];
            if (hasFormula && fragment.charge == 1 && key.first == own) {
                // The parent's writing names the ion: "CO+" of carbon monoxide.
                if (ion.parents.empty())
                    ion.ion = fragment.text;
                ion.parents.push_back(gas.name);
            } else {
                if (ion.ion.empty())
                    ion.ion = fragment.text;
                givers[key].push_back({gas.formula ? *gas.formula : gas.name, fragment.intensity});
            }
        }
    }
    for (auto& [key, list] : givers) {
        std::stable_sort(list.begin(), list.end(), [](const Giver& a, const Giver& b) { return a.intensity > b.intensity; });
        for (Giver& giver : list)
            ions_[key].fragmentOf.push_back(std::move(giver.text));
    }
}

const IonGases& IonGasIndex::Find(SymbolCounts atoms, int charge) const
{
    static const IonGases none;
    const auto found = ions_.find({Sorted(std::move(atoms)), charge});
    return found == ions_.end() ? none : found->second;
}

}  // namespace molvane
