// Any bytes as an isotope list: the loader must keep the table's invariants,
// and the element list report and a search over whatever loaded must work.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/peak_analysis.h"
#include "element_data/element_table.h"
#include "fuzz_check.h"

using namespace molvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One table and document for every run: each load replaces the whole
    // table, and the document's store is large.
    static RecordingMessageSink messages;
    static ElementTable table(messages);
    static PeakAnalysis document(table);
    messages.messages.clear();
    TextSource source(text);
    table.LoadIsotopeList(source, "fuzz.txt");

    Check(table.elementCount >= 1 && table.elementCount <= kSlotCount);
    Check(table.maxIsotopeCount >= 0 && table.maxIsotopeCount <= kIsotopeCapacity);
    Check(messages.messages.size() <= 1);
    for (int slot = 1; slot < table.elementCount; ++slot) {
        const ElementRecord& element = table.Slot(slot);
        Check(element.selected);
        Check(element.symbol.Length() <= 3);
        if (slot > 1)
            Check(table.Slot(slot - 1).atomicNumber <= element.atomicNumber);
        for (std::size_t i = 1; i < element.isotopes.size(); ++i)
            Check(element.isotopes[i - 1].abundance >= element.isotopes[i].abundance);
    }

    document.displayMode = kElementList;
    document.showUnused = 1;
    document.accuracy = static_cast<int>(size % 5);
    const std::string list = document.TextReport();
    Check(list.size() >= static_cast<std::size_t>(table.elementCount - 1) * 9);

    document.centralPeak = static_cast<int>(size % 150) + 1;
    document.maxAtoms = 4;
    Check(document.RunAnalysis() == SearchStatus::Done);
    Check(document.results.resultCount <= kMaxResults);
    document.TextReport();
    return 0;
}
