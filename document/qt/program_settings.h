#pragma once

#include <QSettings>

namespace molvane {

// What the desktop program remembers between runs (the recent-file list,
// the frame's place, the gas library chosen), in one store: every window and dialog opens
// it here, so that all read and write the same one.
class ProgramSettings : public QSettings {
public:
    ProgramSettings() : QSettings(kOrganization, kApplication) {}

    // The names the store has always been kept under.
    static constexpr const char* kOrganization = "Local AppWizard-Generated Applications";
    static constexpr const char* kApplication = "Molvane";
};

}  // namespace molvane
