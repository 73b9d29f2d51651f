// Any bytes as a selection file, over the built-in list and over a small list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "element_data/element_table.h"
#include "fuzz_check.h"

using namespace molvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RecordingMessageSink messages;
    ElementTable table(messages);
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            TextSource list("7\r\n1 H 1 100\r\n8 O 16 99 18 1\r\n");
            table.LoadIsotopeList(list, "small.txt");
        }
        TextSource source(text);
        Check(table.ReadSelection(source));
        Check(!table.selectionChanged);
        Check(messages.messages.empty());
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const ElementRecord& element = table.Slot(slot);
            if (element.selected)
                Check(slot > 0 && slot < table.elementCount && element.NominalMass() != 0);
        }
    }
    return 0;
}
