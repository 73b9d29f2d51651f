#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "element_data/file_io.h"
#include "element_data/fixed_text.h"
#include "element_data/message_sink.h"

namespace molvane {

inline constexpr int kSlotCount = 120;         // slot 0 never holds an element
inline constexpr int kMaxElements = kSlotCount - 1;
inline constexpr int kIsotopeCapacity = 20;    // isotope pairs per element
inline constexpr int kElementNameCount = 100;  // names for atomic numbers 0 to 99

inline constexpr std::string_view kDefaultSelectionFile = "ElementsUsed.dat";

// The largest files the readers take. A real isotope list is a few KiB and a
// selection file a few hundred bytes; anything near these is the wrong file
// or an endless device.
inline constexpr std::size_t kMaxIsotopeListBytes = 16u * 1024u * 1024u;
inline constexpr std::size_t kMaxSelectionBytes = 1024u * 1024u;

using Symbol = FixedText<4>;           // "H ", "Ne": one-letter symbols carry a trailing space
using IsotopeLine = FixedText<300>;    // one line of an isotope list
using SelectionLine = FixedText<200>;  // one line of a selection file
using Token = FixedText<12>;           // one field of an isotope list line

struct IsotopeEntry {
    int massNumber = 0;      // 0 in an empty entry
    double abundance = 0.0;  // natural abundance in percent
};

struct ElementRecord {
    Symbol symbol;
    int atomicNumber = 0;
    bool selected = false;
    // Most abundant first after loading; empty entries stand behind the filled ones.
    std::array<IsotopeEntry, kIsotopeCapacity> isotopes{};

    // The mass number of the most abundant isotope; 0 when the element has no isotope data.
    int NominalMass() const { return isotopes[0].massNumber; }

    // The symbol as reports and views print it: its first two characters,
    // padded with spaces ("H " for hydrogen, "  " for an empty symbol).
    std::string SymbolText() const;
};

// The element names by atomic number; entry 0 is "--".
extern const std::array<std::string_view, kElementNameCount> ElementNames;

// The element name to show for an atomic number, or an empty view outside 1 to 99.
std::string_view ElementName(int atomicNumber);

// The process-wide table of elements and isotopes. The program creates one
// and hands it to every document by reference. Elements sit in slots 1 to
// elementCount - 1 in ascending atomic number; the slot index is an
// element's identity for as long as the same isotope list stays loaded.
class ElementTable {
public:
    // Builds the built-in isotope list text and loads it, every element
    // selected. Shows no message; StartUp runs the full start-up sequence.
    explicit ElementTable(MessageSink& messages);

    ElementTable& operator=(const ElementTable&) = delete;

    // A copy of the table as it stands, for work that runs on while the
    // user goes on changing the selection. The only way to copy one, so
    // that the shared table is never copied by accident.
    ElementTable Snapshot() const { return ElementTable(*this); }

    // The program's start-up: loads the built-in list, tells the user that
    // the selection is read from "ElementsUsed.dat" and reads that file from
    // the working directory (with its own message when it is missing, in
    // which case every element stays selected).
    void StartUp();

    // Every slot 0 to 119: atomicNumber = slot index, not selected, no
    // isotopes. The symbols and the counters are left alone.
    void ClearSlots();

    // The first loaded slot whose symbol's first two characters equal the
    // text's (a comparison that also stops at a terminator), or -1. Pass the
    // stored form: "H " finds hydrogen, "H" finds nothing, "Ne" finds neon.
    int FindBySymbol(std::string_view text) const;

    // The slot of a symbol as a user types it ("H", "Ne", " C "): blanks
    // around it are ignored and a one-letter symbol needs no padding. -1 for
    // text that names no loaded element, also for anything longer than two
    // letters, which FindBySymbol would cut to its first two.
    int FindTypedSymbol(std::string_view typed) const;

    // Selects exactly the elements the typed symbols name and prunes those
    // without isotope data. On an unknown symbol nothing changes and
    // unknown (when given) holds it as typed.
    bool SelectSymbols(const std::vector<std::string>& typed, std::string* unknown = nullptr);

    // The first loaded slot with this atomic number, or -1 (43 gives -1 with
    // the built-in list).
    int FindByAtomicNumber(int atomicNumber) const;

    // Unselects every slot whose first isotope has mass number 0.
    void PruneSelection();

    // Sorts the loaded slots by atomic number and each slot's isotopes by
    // descending abundance; both sorts keep the order of equal keys.
    void SortTable();

    // Loads an isotope list from the file at path, or the built-in list when
    // path is empty, selecting every loaded element. Returns false when the
    // file cannot be opened: the message path + " not found." is shown and
    // the table stays exactly as it was. Blank lines make no element; past
    // 119 elements the rest of the file is ignored and the user is told.
    // A file of more than kMaxIsotopeListBytes (such as /dev/zero) is not
    // loaded: the message path + " is larger than 16 MiB, too large for an
    // isotope list." is shown, false returned and the table left as it was.
    bool LoadIsotopeList(const std::string& path);

    // The same from text already open; path is what isotopeListPath becomes.
    // Returns false only for a source over the size limit.
    bool LoadIsotopeList(ByteSource& source, const std::string& path);

    // Reads the next line of the built-in text into line (without its line
    // end). Returns true when the text ended while reading it.
    bool ReadBuiltInLine(IsotopeLine& line);

    // Applies the selection file at path. Returns false when it cannot be
    // opened: the message path + " not found.\nAll available elements will
    // be used" is shown and nothing changes. A file of more than
    // kMaxSelectionBytes (such as /dev/zero or /dev/urandom) changes nothing
    // either: the message path + " is larger than 1 MiB, too large for a
    // selection file." is shown and false returned.
    bool ReadSelectionFile(const std::string& path);

    // Replaces the selection with the atomic numbers that source lists, one
    // per line; numbers that match no element with isotope data select
    // nothing. Clears selectionChanged. Returns true, or false for a source
    // over the size limit, which changes nothing and shows "The selection
    // file is larger than 1 MiB, too large for a selection file."
    bool ReadSelection(ByteSource& source);

    // Writes the atomic numbers of the selected elements, one per line with
    // CR LF, replacing the file atomically. Returns false when the file
    // cannot be written: the message path + " could not be made." is shown,
    // an existing file is untouched and selectionChanged stays as it was.
    bool WriteSelectionFile(const std::string& path);

    // Helpers for callers that walk the loaded elements.
    ElementRecord& Slot(int index) { return records[static_cast<std::size_t>(index)]; }
    const ElementRecord& Slot(int index) const { return records[static_cast<std::size_t>(index)]; }
    int SelectedCount() const;

    MessageSink& Messages() const { return messages_; }

    int maxIsotopeCount = 0;  // most isotope pairs read from one line of the last loaded list
    std::array<ElementRecord, kSlotCount> records{};  // "slots" would clash with a Qt keyword
    int elementCount = 0;           // one more than the number of loaded elements
    bool selectionChanged = true;   // changed since last read from or written to a selection file
    // The selection was given: read from a selection file or chosen by
    // symbol or by the user. False for every element as loaded, the
    // default, which an explanation of a scan narrows to the vacuum elements.
    bool selectionGiven = false;
    std::string isotopeListPath;    // empty while the built-in list is loaded

    std::string builtInText;              // the built-in isotope list, built once
    std::size_t builtInReadPosition = 0;  // where ReadBuiltInLine goes on

private:
    ElementTable(const ElementTable&) = default;

    bool ReadSelectionFrom(ByteSource& source, const std::string& name);

    // Loads from source, or from the built-in text when source is null.
    void LoadIsotopeLines(ByteSource* source, const std::string& path);

    MessageSink& messages_;
};

}  // namespace molvane
