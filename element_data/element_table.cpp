#include "element_data/element_table.h"

#include <algorithm>

#include "element_data/isotope_list.h"

namespace molvane {

std::string ElementRecord::SymbolText() const
{
    std::string text(2, ' ');
    for (std::size_t i = 0; i < 2 && i < symbol.Length(); ++i)
        text[i] = symbol[i];
    return text;
}

ElementTable::ElementTable(MessageSink& messages) : builtInText(BuildBuiltInIsotopeText()), messages_(messages)
{
    ClearSlots();
    LoadIsotopeList({});
}

void ElementTable::StartUp()
{
    isotopeListPath.clear();
    ClearSlots();
    selectionChanged = true;
    elementCount = 0;
    maxIsotopeCount = 0;
    LoadIsotopeList({});
    messages_.ShowMessage("Element selection used read from file:\n" + std::string(kDefaultSelectionFile));
    ReadSelectionFile(std::string(kDefaultSelectionFile));
}

void ElementTable::ClearSlots()
{
    for (int index = 0; index < kSlotCount; ++index) {
        ElementRecord& slot = Slot(index);
        slot.atomicNumber = index;
        slot.selected = false;
        slot.isotopes.fill(IsotopeEntry{});
    }
}

int ElementTable::FindTypedSymbol(std::string_view typed) const
{
    while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t'))
        typed.remove_prefix(1);
    while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t'))
        typed.remove_suffix(1);
    if (typed.empty() || typed.size() > 2)
        return -1;
    // Stored one-letter symbols carry a trailing blank.
    return FindBySymbol(typed.size() == 1 ? std::string(typed) + ' ' : std::string(typed));
}

bool ElementTable::SelectSymbols(const std::vector<std::string>& typed, std::string* unknown)
{
    std::vector<int> chosen;
    for (const std::string& symbol : typed) {
        const int slot = FindTypedSymbol(symbol);
        if (slot < 1) {
            if (unknown != nullptr)
                *unknown = symbol;
            return false;
        }
        chosen.push_back(slot);
    }
    for (int slot = 1; slot < elementCount; ++slot)
        Slot(slot).selected = false;
    for (const int slot : chosen)
        Slot(slot).selected = true;
    PruneSelection();
    selectionGiven = true;
    return true;
}

int ElementTable::FindBySymbol(std::string_view text) const
{
    const auto characterAt = [](std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; };
    for (int index = 1; index < elementCount; ++index) {
        const std::string_view symbol = Slot(index).symbol.View();
        bool equal = true;
        for (std::size_t i = 0; i < 2; ++i) {
            const char a = characterAt(text, i);
            if (a != characterAt(symbol, i)) {
                equal = false;
                break;
            }
            if (a == '\0')
                break;
        }
        if (equal)
            return index;
    }
    return -1;
}

int ElementTable::FindByAtomicNumber(int atomicNumber) const
{
    for (int index = 1; index < elementCount; ++index) {
        if (Slot(index).atomicNumber == atomicNumber)
            return index;
    }
    return -1;
}

void ElementTable::PruneSelection()
{
    for (ElementRecord& slot : records)
        slot.selected = slot.selected && slot.NominalMass() != 0;
}

void ElementTable::SortTable()
{
    if (elementCount <= 1)
        return;
    // A stable sort leaves a sorted range as it is; checking first spares the
    // built-in list, which is in order, the sort's 40 kB buffer at every start.
    const auto first = records.begin() + 1;
    const auto last = records.begin() + elementCount;
    const auto byAtomicNumber = [](const ElementRecord& a, const ElementRecord& b) {
        return a.atomicNumber < b.atomicNumber;
    };
    if (!std::is_sorted(first, last, byAtomicNumber))
        std::stable_sort(first, last, byAtomicNumber);
    const auto byAbundance = [](const IsotopeEntry& a, const IsotopeEntry& b) { return a.abundance > b.abundance; };
    for (auto slot = first; slot != last; ++slot) {
        if (!std::is_sorted(slot->isotopes.begin(), slot->isotopes.end(), byAbundance))
            std::stable_sort(slot->isotopes.begin(), slot->isotopes.end(), byAbundance);
    }
}

int ElementTable::SelectedCount() const
{
    int count = 0;
    for (int index = 1; index < elementCount; ++index)
        count += Slot(index).selected ? 1 : 0;
    return count;
}

}  // namespace molvane
