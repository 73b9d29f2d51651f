#pragma once

// The gases a scan is explained by: each a cracking pattern, the fragment
// ions electron impact makes of it with their relative intensities, and how
// readily it ionises against N2. The built-in library is resources/gases.txt;
// a user's file in the same format adds entries or replaces them by name.
//
// The format, line by line ('#' starts a comment line; blank lines are
// ignored; a keyword, then blanks, then its value):
//   gas <name>                  starts an entry: a unique name ("nitrogen")
//   formula <formula>           "N2", or "-" for a family without one
//   sensitivity <number>        ionisation relative to N2, above 0
//   source <text>               where the figures come from; at least one
//   fragment <ion> <intensity>  an ion ("N2+", "Ar++", "C3H9Si+") and its
//                               intensity, the strongest 100; at least one
// A fragment's intensity is the height of its own tallest isotope peak; its
// other isotope peaks follow from the element table and are never listed.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/composition_search.h"
#include "element_data/element_table.h"

namespace molvane {

// Atoms by element symbol, in the order written ("C3H9Si": C 3, H 9, Si 1).
using SymbolCounts = std::vector<std::pair<std::string, int>>;

struct GasFragment {
    std::string text;  // as written, "N2++"
    SymbolCounts atoms;
    int charge = 1;
    double intensity = 0.0;  // of the strongest fragment's 100
};

struct GasEntry {
    std::string name;
    std::optional<std::string> formula;  // none for a family
    double sensitivity = 1.0;
    std::vector<std::string> sources;
    std::vector<GasFragment> fragments;
    int line = 0;  // where its "gas" line is

    // The sources as one line, "; " between them.
    std::string Source() const;
};

struct GasLibrary {
    std::vector<GasEntry> gases;  // in the order given: of two that fit alike, the first is named
    // Where it came from: "built-in", or the built-in one with a user's file.
    std::string origin = "built-in";

    const GasEntry* Find(std::string_view name) const;
};

struct LibraryReadResult {
    bool ok = false;
    std::string message;  // "line 12: ..." when !ok
};

// The largest library file read; a larger one is refused unread.
inline constexpr std::size_t kMaxLibraryBytes = 1024 * 1024;
inline constexpr int kMaxGases = 2000;
inline constexpr int kMaxFragmentsPerGas = 200;

// Parses a library. With a table, every element symbol must name one of its
// elements; without, symbols need only be well formed. On failure out is
// unspecified and the message names the line.
LibraryReadResult ParseGasLibrary(std::string_view text, GasLibrary& out, const ElementTable* table = nullptr);
// A library file of at most kMaxLibraryBytes.
LibraryReadResult ReadGasLibraryFile(const std::string& path, GasLibrary& out, const ElementTable* table = nullptr);

// The text of resources/gases.txt, built into the program.
std::string_view BuiltInGasLibraryText();
// The built-in library, parsed once.
const GasLibrary& BuiltInGasLibrary();

// The entries of user replace those of base with the same name (compared
// without regard to case) where they stand; the others are added at the end.
GasLibrary MergeGasLibraries(const GasLibrary& base, const GasLibrary& user, const std::string& userOrigin);

// The composition of atoms in table's slots; none when the table lacks an
// element or a count passes what a composition holds.
std::optional<Composition> ResolveAtoms(const ElementTable& table, const SymbolCounts& atoms);

// The gases of a library that give one ion, by the names a chemist reads:
// CO+ is carbon monoxide's parent ion and a fragment of CO2, CH4O and C2H6O.
struct IonGases {
    std::string ion;  // as the library writes it, "CO+"; empty when no gas gives it
    // The gases whose parent ion it is (their own formula at charge 1), by
    // name, in library order: "carbon monoxide".
    std::vector<std::string> parents;
    // The other gases that list it among their fragments, by formula (by
    // name for a family), the largest relative intensity first: "CO2".
    std::vector<std::string> fragmentOf;

    bool Empty() const { return parents.empty() && fragmentOf.empty(); }
    friend bool operator==(const IonGases&, const IonGases&) = default;
};

// Which gases of a library give an ion, found by the ion's atoms and charge
// as the library lists its fragments. Made once for a library; it keeps its
// own copies of the names, so the library need not outlive it.
class IonGasIndex {
public:
    explicit IonGasIndex(const GasLibrary& library);

    // The gases that give the ion of these atoms (in any order: "CH3O" and
    // "OCH3" alike) at this charge; an Empty() answer when none does.
    const IonGases& Find(SymbolCounts atoms, int charge) const;

private:
    std::map<std::pair<SymbolCounts, int>, IonGases> ions_;
};

}  // namespace molvane
