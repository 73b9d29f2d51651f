#include "document/qt/shared_element_table.h"

#include "document/qt/platform_services.h"

namespace molvane {

SharedElementTable::SharedElementTable(ElementTable& table, PlatformServices& services)
    : table(table), services(services)
{
}

bool SharedElementTable::OnLoadInternalIsotopes()
{
    table.LoadIsotopeList({});
    Q_EMIT changed();
    return true;
}

bool SharedElementTable::OnLoadSpecialIsotopes()
{
    const std::string& path = table.isotopeListPath;
    const std::string question =
        path.empty() ? std::string("At the moment the internal isotope list is used.\nDo you want to change that?")
                     : "The current isotope list is from file:\n" + path + "\nDo you want to change that?";
    if (!services.AskYesNo(question))
        return false;
    const std::optional<FileChoice> choice = services.ChooseFile(
        {FileDialogRequest::Mode::Open, ".dat", path,
         "Text file isotope data (*.dat)|*.dat|Text file (*.txt)|*.txt|All files(*.*)|*.*||"});
    if (!choice)
        return false;
    // A file that cannot be read leaves the table as it was, but the
    // command went through: the element list is shown either way.
    table.LoadIsotopeList(choice->fullPath);
    Q_EMIT changed();
    return true;
}

bool SharedElementTable::OnReadElementFile()
{
    const std::optional<FileChoice> choice = services.ChooseFile(
        {FileDialogRequest::Mode::Open, ".dat", "ElementsUsed.dat",
         "Text file with element data (*.dat)|*.dat|Text file with element data (*.txt)|*.txt|All files(*.*)|*.*||"});
    if (!choice)
        return false;
    // The full path: the working directory stays where the program started.
    if (!table.ReadSelectionFile(choice->fullPath))
        return false;
    Q_EMIT changed();
    return true;
}

bool SharedElementTable::OnSaveElementSelection()
{
    const std::optional<FileChoice> choice = services.ChooseFile(
        {FileDialogRequest::Mode::Save, ".dat", "ElementsUsed.dat",
         "Text file with element selection (*.dat)|*.dat|Text file (*.txt)|*.txt|All files(*.*)|*.*||"});
    if (!choice)
        return false;
    // A file the user named is always written, changed selection or not.
    table.WriteSelectionFile(choice->fullPath);
    return true;
}

bool SharedElementTable::OnSelectElements(int& showUnused)
{
    if (!services.RunSelectElementsDialog(table, showUnused))
        return false;
    table.selectionGiven = true;  // the user's choice, even where it is every element
    Q_EMIT changed();
    return true;
}

}  // namespace molvane
