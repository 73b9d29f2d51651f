#pragma once

#include <memory>
#include <string>

#include "analysis/gas_library.h"
#include "element_data/element_table.h"

namespace molvane {

// The gas library the desktop program explains scans with, as molvane-cli
// --library chooses one: the built-in library, or it with the entries of a
// user's library file (LoadGasLibrary). The choice is remembered in the
// program's settings; each new Scan window takes the library chosen when it
// opens.
class GasLibraryChoice {
public:
    // The built-in library, until Load or Restore.
    GasLibraryChoice();

    std::shared_ptr<const GasLibrary> Library() const { return library_; }
    // The user's library file, as it was chosen; empty for the built-in library alone.
    const std::string& Path() const { return path_; }
    // The entries of the user's file alone, to tell which entries it gave.
    const GasLibrary& UserEntries() const { return user_; }

    // Reads the library file at path onto the built-in library. Read, it is
    // the choice from now on, also at the next start; otherwise nothing
    // changes and the result says why ("line 3: ...").
    LibraryReadResult Load(const std::string& path, const ElementTable& table);
    // The built-in library alone from now on, also at the next start.
    void UseBuiltIn();
    // The file chosen in an earlier run, as it is remembered; empty for none.
    static std::string RememberedPath();
    // The choice of an earlier run. A file that no longer reads is
    // forgotten, the built-in library taken, and the result says why.
    LibraryReadResult Restore(const ElementTable& table);

private:
    void Remember() const;

    std::shared_ptr<const GasLibrary> library_;
    std::string path_;
    GasLibrary user_;
};

}  // namespace molvane
