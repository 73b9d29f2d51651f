#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "analysis/measured_spectrum.h"
#include "analysis/scan_explain.h"
#include "document/qt/background_work.h"

namespace molvane {

class PlatformServices;
class SharedElementTable;

// How a scan is explained; the defaults are molvane-cli's, so that a scan
// opened with them explains as `molvane-cli --explain FILE` does.
struct ScanSettings {
    int maxAtoms = 10;
    double noiseFloor = 0.0;  // 0: estimated from the scan's quiet masses
    bool doublyCharged = false;
    int scan = 0;  // which scan of a file with several, from 1; 0: the last complete one
    friend bool operator==(const ScanSettings&, const ScanSettings&) = default;
};

// A scan file and its explanation: the model behind a Scan window. The
// explanation runs on a worker thread whenever the settings or the shared
// element selection change; until a new one is complete the last complete
// one stays, and a stopped one is dropped.
class CScanDoc : public QObject {
    Q_OBJECT

public:
    CScanDoc(SharedElementTable& elements, PlatformServices& services);
    ~CScanDoc() override;

    // Reads the scan at path (named as the user gave it, which the report
    // repeats) with the settings' scan, and starts explaining it. A file
    // that cannot be read, or a trend file, is refused with the reader's
    // message naming the line, and nothing changes.
    bool Open(const std::string& path);
    // New settings; a new scan number reads the file again. The
    // explanation starts again unless nothing changed.
    bool SetSettings(const ScanSettings& settings);
    const ScanSettings& Settings() const { return settings_; }

    const std::string& Path() const { return path_; }
    const MeasuredSpectrum& Spectrum() const { return spectrum_; }
    // "air.txt", or "air.txt (scan 2 of 5)" for a file of several scans.
    QString Title() const;
    // The last complete explanation, with the settings and selection it
    // answers; nothing until the first one is done.
    const std::optional<ScanExplanation>& Explanation() const { return explanation_; }
    const ScanSettings& ExplainedWith() const;

    // The text report of the explanation, as molvane-cli --explain writes
    // it; empty while there is none.
    std::string Report() const;

    bool Busy() const { return work_.Busy(); }
    WorkProgress Progress() const { return work_.Progress(); }
    void OnCancelWork() { work_.Cancel(); }
    void WaitForWork() { work_.Wait(); }

    SharedElementTable& elements;
    PlatformServices& services;

Q_SIGNALS:
    // The scan or its explanation changed.
    void changed();
    // An explanation started, went on or ended.
    void workChanged();

private:
    struct Job;
    bool Read(const std::string& path, int scan, MeasuredSpectrum& spectrum);
    void Explain();

    std::string path_;
    ScanSettings settings_;
    MeasuredSpectrum spectrum_;
    std::optional<ScanExplanation> explanation_;
    // What the explanation was made from (element table, scan, settings):
    // the report names them, and the user may change them meanwhile.
    std::shared_ptr<const Job> explainedJob_;
    BackgroundWork work_;
};

}  // namespace molvane
