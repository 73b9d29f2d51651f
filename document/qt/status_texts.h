#pragma once

#include <cstddef>
#include <string>

#include "document/peak_analysis.h"

namespace molvane {

// The three texts the status bar panes show, for the active document.
struct StatusTexts {
    static constexpr std::size_t kAccuracyRoom = 31;
    static constexpr std::size_t kModeRoom = 31;
    static constexpr std::size_t kIsotopeRoom = 999;

    std::string accuracyPaneText;  // "Accuracy: 1"
    std::string modePaneText;      // "Element List Shown" or "Solutions Shown"
    std::string isotopePaneText;   // "Isotopes List: <internal>" or "Isotopes File: <path>"

    friend bool operator==(const StatusTexts&, const StatusTexts&) = default;
};

// The texts that describe a document and the element table it shows.
inline StatusTexts StatusTextsOf(const PeakAnalysis& document)
{
    // Longer isotope file paths are left out of the pane.
    constexpr std::size_t kIsotopePathRoom = 900;
    StatusTexts texts;
    texts.accuracyPaneText = "Accuracy: " + std::to_string(document.accuracy);
    if (texts.accuracyPaneText.size() > StatusTexts::kAccuracyRoom)
        texts.accuracyPaneText.resize(StatusTexts::kAccuracyRoom);
    texts.modePaneText = document.displayMode == kElementList ? "Element List Shown" : "Solutions Shown";
    const std::string& path = document.table.isotopeListPath;
    if (path.empty())
        texts.isotopePaneText = "Isotopes List: <internal>";
    else if (path.size() < kIsotopePathRoom)
        texts.isotopePaneText = "Isotopes File: " + path;
    else
        texts.isotopePaneText = "Isotopes File: ";
    return texts;
}

}  // namespace molvane
