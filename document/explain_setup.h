#pragma once

#include "analysis/gas_library.h"
#include "document/explain_report.h"
#include "element_data/element_table.h"

namespace molvane {

// How molvane-cli --explain and the Scan window explain a scan, held once.
// By the library's gases first, or by ions alone when byIons (--ions; the
// library is then left out). With no selection given (the table's
// selectionGiven false), the leftover ions come from the elements vacuum
// systems hold, the kVacuumElements the table has, which this selects in
// table (the explanation's own copy), and every library gas may take part;
// the report says so. Sets source's gases and default selection; its file,
// spectrum and settings are the caller's.
void SetUpExplanation(ElementTable& table, ExplainSource& source, const GasLibrary* library, bool byIons);

}  // namespace molvane
