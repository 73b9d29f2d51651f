#pragma once

// Command ids of the program's menus and keys, with the numbers the program
// has always given them; tests and the command prompts refer to them.
namespace molvane {

inline constexpr int ID_OPTIONS_SET_CENTER = 32771;
inline constexpr int ID_OPTIONS_SELECT_ELEMENTS = 32772;
inline constexpr int ID_FILE_READ_ELEMENT_FILE = 32774;
inline constexpr int ID_OPTIONS_LOAD_INTERNAL_ISOTOPES = 32775;
inline constexpr int ID_OPTIONS_ACCURACY = 32776;
inline constexpr int ID_VIEW_SHOW_ELEMENTS = 32777;
inline constexpr int ID_VIEW_SHOW_COMPOSITIONS = 32778;
inline constexpr int ID_FILE_SAVE_ELEMENT_SELECTION = 32779;
inline constexpr int ID_OPTIONS_LOAD_SPECIAL_ISOTOPES = 32780;
inline constexpr int ID_FILE_LOAD_SPECTRUM = 32781;
inline constexpr int ID_FILE_FORGET_SPECTRUM = 32782;
inline constexpr int ID_OPTIONS_NOISE_FLOOR = 32783;
inline constexpr int ID_VIEW_SORT_BY_MATCH = 32784;
inline constexpr int ID_VIEW_PATTERN = 32785;
inline constexpr int ID_ANALYSIS_CANCEL = 32786;  // Esc: stops the active document's analysis
inline constexpr int ID_FILE_OPEN_SCAN = 32787;
inline constexpr int ID_SCAN_CANDIDATES = 32788;
inline constexpr int ID_SCAN_EXPORT_PNG = 32789;
inline constexpr int ID_SCAN_EXPORT_SVG = 32790;
inline constexpr int ID_SCAN_EXPORT_SPECIES = 32791;
inline constexpr int ID_SCAN_EXPORT_PEAKS = 32792;
inline constexpr int ID_SCAN_LOG_SCALE = 32793;
inline constexpr int ID_SCAN_DOUBLY_CHARGED = 32794;
inline constexpr int ID_OPTIONS_POSSIBLE_ONLY = 32800;
inline constexpr int ID_VIEW_GAS_LIBRARY = 32801;
inline constexpr int ID_VIEW_SERIES = 32810;       // a Scan window's: the series of its file's scans
inline constexpr int ID_TREND_EXPORT_CSV = 32811;  // a Trend window's: what it shows, as CSV
inline constexpr int ID_TREND_HOME = 32812;        // a Trend window's: the whole trend again

inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;
inline constexpr int ID_WINDOW_NEW = 57648;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_HELP_INDEX = 57666;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// Status bar panes that show the texts the view writes.
inline constexpr int ID_INDICATOR_ACCURACY = 101;
inline constexpr int ID_INDICATOR_MODE = 102;
inline constexpr int ID_INDICATOR_ISOTOPES = 103;
inline constexpr int ID_INDICATOR_SPECTRUM = 104;  // the measured spectrum of the active document

}  // namespace molvane
