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
    return ReadSelectionFrom(file, path);
}

bool ElementTable::ReadSelection(ByteSource& source)
{
    return ReadSelectionFrom(source, "The selection file");
}

bool ElementTable::ReadSelectionFrom(ByteSource& source, const std::string& name)
{
    // Read whole first, so that a file over the limit changes nothing.
    std::string bytes;
    if (!ReadAtMost(source, kMaxSelectionBytes, bytes)) {
        messages_.ShowMessage(name + " is larger than 1 MiB, too large for a selection file.");
        return false;
    }
    TextSource text(bytes);
    for (ElementRecord& slot : records)
        slot.selected = false;
    SelectionLine line;
    for (;;) {
        const bool end = ReadFileLine(text, line);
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
    selectionGiven = true;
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
