#pragma once

#include <string>
#include <vector>

#include "analysis/gas_library.h"
#include "document/explain_report.h"
#include "element_data/element_table.h"

namespace molvane {

// The elements vacuum systems hold (kVacuumElements) that the table has, in
// that order: what stands for the selection while none was given.
std::vector<std::string> VacuumElements(const ElementTable& table);
// While no selection was given (selectionGiven false), selects the
// VacuumElements in table, which stays the untouched default; a given
// selection is left as it is.
void SelectVacuumElements(ElementTable& table);

// How molvane-cli --explain and the Scan window explain a scan, held once.
// By the library's gases first, or by ions alone when byIons (--ions; the
// library is then left out). With no selection given (the table's
// selectionGiven false), the leftover ions come from the elements vacuum
// systems hold, the kVacuumElements the table has, which this selects in
// table (the explanation's own copy), and every library gas may take part;
// the report says so. Sets source's gases and default selection; its file,
// spectrum and settings are the caller's.
void SetUpExplanation(ElementTable& table, ExplainSource& source, const GasLibrary* library, bool byIons);

// The gas library an explanation uses, held once for molvane-cli --library
// and the desktop program's Gas Library window: the built-in one, with the
// entries of the user's library file at path put in place of those of the
// same name and the others added. An empty path gives the built-in one. The
// file's element symbols must name elements of table. On failure out is
// unspecified and the message says why: "line 12: ...", or the system's
// reason the file cannot be read ("No such file or directory"). Where
// given, own receives the file's entries alone (nothing for an empty path).
LibraryReadResult LoadGasLibrary(const std::string& path, const ElementTable& table, GasLibrary& out,
                                 GasLibrary* own = nullptr);

}  // namespace molvane
