/*
 * Prepares how a scan gets explained: VacuumElements keeps the kVacuumElements the table knows,
 * and SelectVacuumElements selects them only while the user gave no selection. SetUpExplanation
 * records in the source whether that default held, and LoadGasLibrary puts a user library file
 * over the built-in one.
 */
#include "document/explain_setup.h"

#include <string>
#include <utility>
#include <vector>

#include "analysis/settings.h"

namespace molvane {

std::vector<std::string> VacuumElements(const ElementTable& table)
{
    std::vector<std::string> vacuum;
    for (const std::string_view symbol : kVacuumElements) {
        if (table.FindTypedSymbol(symbol) >= 0)
            vacuum.emplace_back(symbol);
    }
    return vacuum;
}

void SelectVacuumElements(ElementTable& table)
{
    if (table.selectionGiven)
        return;
    table.SelectSymbols(VacuumElements(table));
    // Still the default: set up again, it gives the same selection.
    table.selectionGiven = false;
}

void SetUpExplanation(ElementTable& table, ExplainSource& source, const GasLibrary* library, bool byIons)
{
    const bool defaults = !table.selectionGiven;
    SelectVacuumElements(table);
    // With byIons, options.gases stays null, so the explanation fits ions alone; allGases lets
    // every library gas take part only under the default selection.
    source.options.gases = byIons ? nullptr : library;
    source.options.allGases = defaults;
    source.defaultElements = defaults;
}

LibraryReadResult LoadGasLibrary(const std::string& path, const ElementTable& table, GasLibrary& out, GasLibrary* own)
{
    GasLibrary user;
    LibraryReadResult read{true, {}};
    if (!path.empty())
        read = ReadGasLibraryFile(path, user, &table);
    // A failed read returns before out or own are assigned, so both keep what they held.
    if (!read.ok)
        return read;
    out = path.empty() ? BuiltInGasLibrary() : MergeGasLibraries(BuiltInGasLibrary(), user, path);
    if (own != nullptr)
        *own = std::move(user);
    return read;
}

}  // namespace molvane
