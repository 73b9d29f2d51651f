#pragma once

#include <vector>

#include <QString>

#include "document/peak_analysis.h"

namespace molvane {

class CMolvaneView;
class PlatformServices;

// The desktop program's document: the analysis state of PeakAnalysis
// (its fields are the document's public fields), the two commands that run
// the dialogs, and the views that show it. It lives as long as one of its
// views does; the views share its ownership.
class CMolvaneDoc : public PeakAnalysis {
public:
    CMolvaneDoc(ElementTable& table, PlatformServices& services, QString title);
    CMolvaneDoc(const CMolvaneDoc&) = delete;
    CMolvaneDoc& operator=(const CMolvaneDoc&) = delete;

    // Options, Set Center: the Central Peak dialog, then the search and the
    // isotope patterns when the peak is above zero.
    void OnSetCenter();
    // Options, Select Elements: the Select elements dialog, then the element list.
    void OnSelectElements();
    // File, Load Measured Spectrum: reads a spectrum and ranks the results
    // against it. A file that cannot be read is named with its bad line, and
    // the spectrum in use stays.
    void OnLoadSpectrum();
    // File, Forget Measured Spectrum: the results go back to search order.
    void OnForgetSpectrum();
    // Options, Noise Floor: the Noise Floor dialog; ranked results are scored again.
    void OnNoiseFloor();
    // View, Sort by Match: ranked results best first, or in search order.
    void OnSortByMatch();

    // File, Save: writes the text report to the document's file, or asks
    // for a name first when it has none. File, Save As: always asks. True
    // when the report was written; on failure the user is told why and the
    // document keeps its name.
    bool OnFileSave();
    bool OnFileSaveAs();
    // Writes the text report of the current display mode to path.
    bool OnSaveDocument(const QString& path);

    // Every view of this document draws again.
    void UpdateAllViews();

    const QString& GetTitle() const { return title_; }
    // The file the document was opened from or last saved to; empty while untitled.
    const QString& GetPathName() const { return pathName_; }
    // Names the document after its file: the title becomes the file's name.
    void SetPathName(const QString& path);
    const std::vector<CMolvaneView*>& Views() const { return views_; }

    // Called by the views as they come and go; keeps the window titles
    // "MLV_1" for one view and "MLV_1:1", "MLV_1:2" for several.
    void AddView(CMolvaneView* view);
    void RemoveView(CMolvaneView* view);

    PlatformServices& services;

private:
    void UpdateFrameTitles();
    bool DoSave(bool askForName);
    // RunAnalysis under the wait cursor, telling the user when the peak is too large.
    void RunAnalysisAndTell();

    QString title_;
    QString pathName_;
    std::vector<CMolvaneView*> views_;
};

}  // namespace molvane
