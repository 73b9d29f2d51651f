#include <string>

#include "element_data/element_table.h"
#include "element_data/isotope_list.h"

namespace molvane {

bool ElementTable::ReadSelectionFile(const std::string& path)
{
    FileReader file(path);
    if (!file.IsOpen()) {
        messages_.ShowMessage(path + " not found.\nAll available elements will be used");
        return false;
    }
    return ReadSelection(file);
}

bool ElementTable::ReadSelection(ByteSource& source)
{
    for (ElementRecord& slot : records)
        slot.selected = false;
    SelectionLine line;
    for (;;) {
        const bool end = ReadFileLine(source, line);
        if (!end || !line.Empty()) {
            const int slot = FindByAtomicNumber(ParseLeadingInteger(line.View()));
            if (slot > 0)
                Slot(slot).selected = true;
        }
        if (end)
            break;
    }
    PruneSelection();
    selectionChanged = false;
    return true;
}

bool ElementTable::WriteSelectionFile(const std::string& path)
{
    PruneSelection();
    std::string text;
    for (int index = 1; index < elementCount; ++index) {
        if (Slot(index).selected) {
            text += std::to_string(Slot(index).atomicNumber);
            text += "\r\n";
        }
    }
    if (!WriteFileReplacing(path, text).ok) {
        messages_.ShowMessage(path + " could not be made.");
        return false;
    }
    selectionChanged = false;
    return true;
}

}  // namespace molvane
