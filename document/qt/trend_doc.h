#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "analysis/scan_explain.h"
#include "analysis/trend.h"
#include "element_data/element_table.h"
#include "document/qt/background_work.h"
#include "document/qt/trend_plot.h"

namespace molvane {

class PlatformServices;

// A trend file (partial pressures against time) and what a Trend window
// shows of it. The file is read on a worker thread: a month-long trend
// takes a while, and the window answers meanwhile.
class CTrendDoc : public QObject {
    Q_OBJECT

public:
    explicit CTrendDoc(PlatformServices& services);
    ~CTrendDoc() override;

    enum class OpenOutcome { Read, Failed, Stopped };

    // Starts reading the trend at path on the worker thread. A file that
    // cannot be read is refused with the reader's message, a stopped read
    // silently; opened() says how it ended.
    void Open(const std::string& path);
    // Starts explaining every scan of the scan file at path as a series
    // (ExplainSeries, with a snapshot of table the worker keeps, and options) on
    // the worker thread; the document then holds the series as a trend: a
    // channel per gas, a row per scan. opened() says how it ended.
    // keepAlive holds what options point to (the gas library) while the worker reads them.
    void OpenSeries(const std::string& path, const ElementTable& table, const ExplainOptions& options,
                    std::shared_ptr<const void> keepAlive = {});
    // A series: the scan (from 1) whose row is nearest to time; none for a trend file.
    std::optional<int> ScanAt(double time) const;
    // A series of a scan file's scans, from the time it is asked for.
    bool IsSeries() const { return series_; }
    bool Reading() const { return reading_; }
    const std::string& Path() const { return path_; }
    // "leak-check.txt"
    QString Title() const;
    // The trend read; none until a read succeeds.
    const std::shared_ptr<const TrendSet>& Set() const { return set_; }

    // The plot of every channel, sharing the trend's readings.
    TrendPlotData PlotData() const;

    // The CSV of what a plot shows: its visible channels within its window.
    std::string Csv(const TrendPlotData& shown) const;

    // A save dialog for a file made from the trend, offering initialName
    // first; the trend file itself is refused. Nothing when the user cancels.
    std::optional<std::string> ChooseOutputFile(const std::string& initialName, const std::string& extension,
                                                const std::string& filter);
    // A name beside the trend, after it: "-plot.png" gives ".../leak-check-plot.png".
    std::string NameBesideTrend(const std::string& ending) const;

    bool Busy() const { return work_.Busy(); }
    WorkProgress Progress() const { return work_.Progress(); }
    void OnCancelWork() { work_.Cancel(); }
    void WaitForWork();

    PlatformServices& services;

Q_SIGNALS:
    void changed();
    void workChanged();
    void opened(molvane::CTrendDoc::OpenOutcome outcome);

private:
    std::string path_;
    bool reading_ = false;
    std::shared_ptr<const TrendSet> set_;
    std::vector<int> scanOfRow_;  // a series': each row's scan
    bool scanNumbers_ = false;
    bool series_ = false;
    BackgroundWork work_;
};

}  // namespace molvane
