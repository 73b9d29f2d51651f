#pragma once

#include <cstddef>
#include <string>

namespace molvane {

// The three texts the status bar panes show. Every drawing of any view
// rewrites them, so the panes show the view that drew last. The program
// owns one and hands it to every view and to the main window.
struct StatusTexts {
    static constexpr std::size_t kAccuracyRoom = 31;
    static constexpr std::size_t kModeRoom = 31;
    static constexpr std::size_t kIsotopeRoom = 999;

    std::string accuracyPaneText;  // "Accuracy: 1"
    std::string modePaneText;      // "Element List Shown" or "Solutions Shown"
    std::string isotopePaneText;   // "Isotopes List: <internal>" or "Isotopes File: <path>"
};

}  // namespace molvane
