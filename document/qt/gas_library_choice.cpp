/*
 * Keeps the gas library in use, the path it came from and the user file's own entries, and mirrors
 * that path in the program settings. Load and UseBuiltIn change all three together and then write
 * the settings. Restore replays the remembered path at start and falls back to the built-in
 * library when that path fails.
 */
#include "document/qt/gas_library_choice.h"

#include <utility>

#include "document/explain_setup.h"
#include "document/qt/program_settings.h"

namespace molvane {

namespace {

const char* const kLibraryKey = "Gas Library/File";

std::shared_ptr<const GasLibrary> BuiltIn()
{
    // It lives as long as the program: shared, not owned.
    return {std::shared_ptr<const GasLibrary>(), &BuiltInGasLibrary()};
}

}  // namespace

GasLibraryChoice::GasLibraryChoice() : library_(BuiltIn()) {}

LibraryReadResult GasLibraryChoice::Load(const std::string& path, const ElementTable& table)
{
    auto merged = std::make_shared<GasLibrary>();
    GasLibrary user;
    const LibraryReadResult read = LoadGasLibrary(path, table, *merged, &user);
    if (!read.ok)
        return read;
    // An empty path still passes through LoadGasLibrary, but the built-in instance is kept rather
    // than the merged copy.
    library_ = path.empty() ? BuiltIn() : std::move(merged);
    path_ = path;
    user_ = std::move(user);
    Remember();
    return read;
}

void GasLibraryChoice::UseBuiltIn()
{
    library_ = BuiltIn();
    path_.clear();
    user_ = {};
    Remember();
}

std::string GasLibraryChoice::RememberedPath()
{
    return ProgramSettings().value(kLibraryKey).toString().toStdString();
}

LibraryReadResult GasLibraryChoice::Restore(const ElementTable& table)
{
    const std::string path = RememberedPath();
    if (path.empty())
        return {true, {}};
    const LibraryReadResult read = Load(path, table);
    if (!read.ok)
        UseBuiltIn();
    return read;
}

void GasLibraryChoice::Remember() const
{
    ProgramSettings settings;
    if (path_.empty())
        settings.remove(kLibraryKey);
    else
        settings.setValue(kLibraryKey, QString::fromStdString(path_));
}

}  // namespace molvane
