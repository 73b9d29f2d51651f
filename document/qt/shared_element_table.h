#pragma once

#include <QObject>

#include "element_data/element_table.h"

namespace molvane {

class PlatformServices;

// The program's one ElementTable with the commands that change it. Every
// document shows it, so a change is announced once, by changed(), and every
// window draws again.
class SharedElementTable : public QObject {
    Q_OBJECT

public:
    SharedElementTable(ElementTable& table, PlatformServices& services);

    // Each command returns whether the user went through with it.
    // Options, Load Internal Isotopes List.
    bool OnLoadInternalIsotopes();
    // Options, Load Special Isotopes List: asks first, then a file dialog.
    bool OnLoadSpecialIsotopes();
    // File, Read Element File: a selection file the user picks.
    bool OnReadElementFile();
    // File, Save Current Element Selection.
    bool OnSaveElementSelection();
    // Options, Select Elements: the dialog on the table; showUnused is the
    // calling document's.
    bool OnSelectElements(int& showUnused);

    // For changes made to table directly.
    void NotifyChanged() { Q_EMIT changed(); }

    ElementTable& table;
    PlatformServices& services;

Q_SIGNALS:
    // The selection or the isotope data changed.
    void changed();
};

}  // namespace molvane
