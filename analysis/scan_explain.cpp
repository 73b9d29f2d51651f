#include "analysis/scan_explain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/fit.h"
#include "analysis/noise_floor.h"
#include "analysis/work_control.h"

namespace molvane {

namespace {

constexpr int kMaxSpecies = 64;
// Contributions below this share of the noise floor cannot show in any scan;
// they count in the fitted value but are not listed.
constexpr double kVisible = 0.01;

class Explainer {
public:
    Explainer(const ElementTable& table, const MeasuredSpectrum& spectrum, const ExplainOptions& options,
              WorkControl* work, ScanExplanation& out)
        : table_(table), spectrum_(spectrum), options_(options), work_(work), out_(out)
    {
    }

    void Run();

private:
    bool Report(long long done)
    {
        done_ = std::max(done_, done);
        if (work_ != nullptr) {
            work_->SetTotal(static_cast<std::uint64_t>(total_));
            work_->SetDone(done_);
            if (work_->StopRequested())
                out_.cancelled = true;
        }
        return !out_.cancelled;
    }
    double Noise(int m) const { return MassNoise(floorScaled_, rows_.measured[static_cast<std::size_t>(m)]); }

    bool FindCandidates();
    void FitScan();
    void Fill(const FitResult& fit, const std::vector<std::vector<int>>& alternatives);

    const ElementTable& table_;
    const MeasuredSpectrum& spectrum_;
    const ExplainOptions& options_;
    WorkControl* work_;
    ScanExplanation& out_;

    long long done_ = 0;
    long long total_ = 1;
    long long searchSteps_ = 0;
    int maxSpecies_ = 0;
    double scale_ = 1.0;
    double floorScaled_ = 0.0;
    std::array<bool, kPatternBins> fitMasses_{};
    // The scan in units of its largest intensity, and each mass's noise.
    FitRows rows_;
    std::vector<IonCandidate> candidates_;
    std::vector<FitColumn> columns_;  // the candidates' patterns at m/z
};

bool Explainer::FindCandidates()
{
    long long step = 0;
    const long long limit = std::max<long long>(1, options_.maxScoredPerPeak);
    for (int peak : out_.peaks) {
        PeakCandidates found(table_, spectrum_, fitMasses_, out_.noiseFloor, peak, options_.candidatesPerPeak, work_);
        found.Search(1, options_.maxAtoms, limit);
        if (!found.Stopped() && !Report(++step))
            return false;
        if (options_.doublyCharged && !found.Stopped() && 2 * peak < kPatternBins) {
            found.Search(2, options_.maxAtoms, limit);
            if (!found.Stopped() && !Report(++step))
                return false;
        }
        if (found.Stopped()) {
            out_.cancelled = true;
            return false;
        }
        if (found.Visited() > options_.candidatesPerPeak)
            out_.trimmedPeaks.push_back(peak);
        if (found.Capped())
            out_.cappedPeaks.push_back(peak);
        found.Take(candidates_, columns_);
    }
    return true;
}

void Explainer::FitScan()
{
    FitProblem problem(columns_, rows_);
    StepwiseOptions stepwise;
    stepwise.maxColumns = maxSpecies_;
    // Of two ions that fit as well, the simpler is named; then the one found first.
    StepwiseFit select(
        problem,
        [this](int a, int b) {
            return SimplerIon(candidates_[static_cast<std::size_t>(a)], candidates_[static_cast<std::size_t>(b)]);
        },
        stepwise, work_, searchSteps_);
    FitResult fit = select.Empty();

    // Singly charged ions first; doubly charged ones then explain what is
    // left. Started together, a pair of doubly charged look-alikes can take
    // the place of two simple ions, where no single swap gets back.
    std::vector<bool> allowed(candidates_.size());
    for (int charge : {1, 2}) {
        if (charge == 2 && !options_.doublyCharged)
            break;
        for (std::size_t c = 0; c < candidates_.size(); ++c)
            allowed[c] = candidates_[c].ion.charge <= charge;
        // Forward: add the ion that lowers the objective most, refitting all.
        if (!select.Forward(fit, allowed)) {
            out_.cancelled = true;
            Fill(fit, {});
            return;
        }
        // Backward: an ion the others have made redundant goes again.
        select.Prune(fit);
        // Forward selection picks what fits best at its step, before the
        // later ions are in: a chosen ion gives way to one that now fits
        // clearly better, or as well and is simpler.
        select.Swap(fit, allowed);
    }

    // The alternatives of each chosen ion: every other that shares masses
    // with it and, in its place and refitted, fits within one mass's noise.
    const std::vector<std::vector<int>> alternatives = select.Alternatives(fit);
    if (select.Stopped())
        out_.cancelled = true;
    Fill(fit, alternatives);
}

void Explainer::Fill(const FitResult& fit, const std::vector<std::vector<int>>& alternatives)
{
    struct Chosen {
        int candidate;
        double amount;
        std::vector<int> alternatives;
    };
    std::vector<Chosen> chosen;
    for (std::size_t i = 0; i < fit.set.size(); ++i)
        chosen.push_back({fit.set[i], fit.amounts[i] * scale_, i < alternatives.size() ? alternatives[i] : std::vector<int>{}});
    const auto peakOf = [this](const Chosen& c) {
        const auto u = static_cast<std::size_t>(c.candidate);
        return c.amount * columns_[u].At(candidates_[u].mz);
    };
    std::stable_sort(chosen.begin(), chosen.end(), [&](const Chosen& a, const Chosen& b) {
        const double pa = peakOf(a);
        const double pb = peakOf(b);
        return pa != pb ? pa > pb : a.candidate < b.candidate;
    });

    double signal = 0.0;
    for (const Chosen& c : chosen)
        signal += c.amount * candidates_[static_cast<std::size_t>(c.candidate)].total;
    for (const Chosen& c : chosen) {
        const IonCandidate& candidate = candidates_[static_cast<std::size_t>(c.candidate)];
        ExplainedSpecies species;
        species.ion = candidate.ion;
        species.atoms = candidate.atoms;
        species.mass = candidate.mass;
        species.mz = candidate.mz;
        species.intensity = peakOf(c);
        species.share = signal > 0.0 ? c.amount * candidate.total / signal : 0.0;
        for (int a : c.alternatives)
            species.alternatives.push_back(candidates_[static_cast<std::size_t>(a)].ion);
        out_.species.push_back(std::move(species));
    }

    const double visible = out_.noiseFloor > 0.0 ? kVisible * out_.noiseFloor : 0.0;
    std::vector<bool> isPeak(kPatternBins, false);
    for (int p : out_.peaks)
        isPeak[static_cast<std::size_t>(p)] = true;
    for (int m = 0; m < kPatternBins; ++m) {
        ExplainedMass mass;
        mass.mass = m;
        mass.measured = spectrum_.At(m);
        for (std::size_t s = 0; s < out_.species.size(); ++s) {
            const double value = chosen[s].amount * columns_[static_cast<std::size_t>(chosen[s].candidate)].At(m);
            mass.fitted += value;
            if (value > visible && value > 0.0)
                mass.contributions.push_back({static_cast<int>(s), value});
        }
        if (!isPeak[static_cast<std::size_t>(m)] && mass.contributions.empty())
            continue;
        mass.residual = mass.measured - mass.fitted;
        std::stable_sort(mass.contributions.begin(), mass.contributions.end(),
                         [](const Contribution& a, const Contribution& b) { return a.intensity > b.intensity; });
        out_.masses.push_back(std::move(mass));
    }
    for (const ExplainedMass& mass : out_.masses) {
        const double noise = MassNoise(out_.noiseFloor, ReadIntensity(spectrum_, mass.mass));
        if (isPeak[static_cast<std::size_t>(mass.mass)] && std::abs(mass.residual) > kNoiseFloorsClear * noise)
            out_.unexplained.push_back(mass.mass);
    }
}

void Explainer::Run()
{
    out_.noiseFloor = NoiseFloor(spectrum_, options_.noiseFloor, kExplainNoiseFloor);
    out_.noiseFloorEstimated = !IsUserNoiseFloor(options_.noiseFloor);

    fitMasses_ = ReadMasses(spectrum_);
    const std::array<bool, kPatternBins>& fitMasses = fitMasses_;
    double largest = 0.0;
    for (int m = 1; m < kPatternBins; ++m) {
        const double value = ReadIntensity(spectrum_, m);
        if (fitMasses[static_cast<std::size_t>(m)])
            largest = std::max(largest, value);
        if (value > kNoiseFloorsClear * out_.noiseFloor && value > 0.0) {
            if (const int of = spectrum_.FlankOf(m); of >= 0)
                out_.flanks.push_back({m, of});
            else
                out_.peaks.push_back(m);
            if (spectrum_.Overflowed(m))
                out_.saturated.push_back(m);
        }
    }

    maxSpecies_ = static_cast<int>(std::min<std::size_t>(kMaxSpecies, 2 * out_.peaks.size()));
    searchSteps_ = static_cast<long long>(out_.peaks.size()) * (options_.doublyCharged ? 2 : 1);
    total_ = searchSteps_ + 2LL * maxSpecies_;
    if (total_ == 0) {
        total_ = 1;
        Report(0);
        if (!out_.cancelled)
            Report(1);
        return;
    }
    if (!Report(0))
        return Fill({}, {});

    if (!FindCandidates())
        return Fill({}, {});

    // The scan in units of its largest intensity; a mass the scan did not
    // report has no noise it could be judged by, and counts for nothing.
    scale_ = largest > 0.0 ? largest : 1.0;
    floorScaled_ = std::max(out_.noiseFloor / scale_, 1e-12);
    rows_.measured.assign(kPatternBins, 0.0);
    rows_.noise.assign(kPatternBins, std::numeric_limits<double>::infinity());
    for (int m = 0; m < kPatternBins; ++m) {
        const auto u = static_cast<std::size_t>(m);
        if (!fitMasses[u])
            continue;
        rows_.measured[u] = ReadIntensity(spectrum_, m) / scale_;
        rows_.noise[u] = Noise(m);
    }
    // A flank's reading is another peak's side: it bounds what is there
    // from above, and no more. With its reading as its noise, nothing there
    // costs one noise, while a fit far above it costs as much as anywhere.
    for (const ExplainedFlank& flank : out_.flanks) {
        const auto u = static_cast<std::size_t>(flank.mass);
        rows_.noise[u] = std::max(rows_.noise[u], rows_.measured[u]);
    }
    FitScan();
    if (!out_.cancelled)
        Report(total_);
}

}  // namespace

ScanExplanation ExplainScan(const ElementTable& table, const MeasuredSpectrum& spectrum, const ExplainOptions& options,
                            WorkControl* work)
{
    ScanExplanation explanation;
    Explainer(table, spectrum, options, work, explanation).Run();
    return explanation;
}

}  // namespace molvane
