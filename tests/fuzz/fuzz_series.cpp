// Any bytes as a file of scans, explained as a series and with its first
// scan as a background: every scan has an entry with every gas of the set,
// figures are finite and not negative, a gas is unreadable only where the
// scan read none of its masses, and the series' JSON, report and CSV are
// written whole.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/background.h"
#include "analysis/gas_library.h"
#include "analysis/scan_layouts.h"
#include "analysis/scan_series.h"
#include "document/explain_report.h"
#include "document/json_report.h"
#include "element_data/element_table.h"
#include "element_data/message_sink.h"
#include "fuzz_check.h"

using namespace molvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordingMessageSink messages;
    static ElementTable table(messages);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ScanSet set;
    if (!ReadScanSet(text, set).ok || set.scans.empty() || set.scans.size() > 16)
        return 0;

    ExplainOptions options;
    options.gases = &BuiltInGasLibrary();
    options.allGases = true;
    MeasuredSpectrum first;
    SpectrumOfScan(set, 0, first);
    for (const Background background : {Background{}, Background{&first, 0.5}}) {
        const SeriesExplanation series = ExplainSeries(table, set, options, background, nullptr, 1);
        Check(!series.cancelled);
        Check(series.scans.size() == set.scans.size());
        for (std::size_t i = 0; i < series.scans.size(); ++i) {
            const SeriesScan& scan = series.scans[i];
            Check(scan.scanIndex == static_cast<int>(i) + 1);
            Check(scan.gases.size() == series.gases.size());
            Check(!scan.complete || set.scans[i].complete);
            for (const SeriesGas& gas : scan.gases) {
                for (const double figure : {gas.pressure, gas.pressureSigma, gas.pressureShare, gas.share})
                    Check(std::isfinite(figure) && figure >= 0.0);
                Check(gas.pressureShare <= 1.0 + 1e-9);
                Check(scan.explained || !gas.readable);
            }
        }
        SeriesSource source;
        source.base.fileName = "fuzz";
        source.base.options = options;
        source.base.backgroundFile = background.spectrum != nullptr ? "first" : "";
        source.set = &set;
        const std::string json = BuildSeriesJson(table, source, series);
        Check(!json.empty() && json.back() == '\n');
        Check(!BuildSeriesReport(table, source, series).empty());
        const std::string csv = BuildSeriesCsv(series);
        std::size_t rows = 0;
        for (const char c : csv)
            rows += c == '\n' ? 1 : 0;
        Check(rows == 1 + series.scans.size());
    }
    return 0;
}
