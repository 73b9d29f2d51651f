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
#include "analysis/gas_columns.h"
#include "analysis/noise_floor.h"
#include "analysis/valence.h"
#include "analysis/verdicts.h"
#include "analysis/work_control.h"

namespace molvane {

namespace {

constexpr int kMaxSpecies = 64;
// Contributions below this share of the noise floor cannot show in any scan;
// they count in the fitted value but are not listed.
constexpr double kVisible = 0.01;
// Rounds of the gas fit, each weighing the masses by the noise and the
// uncertainty of the cracking patterns the round before found there.
constexpr int kGasRounds = 3;
// A gas is claimed only where the fit holds it above this many standard deviations.
constexpr double kSignificant = 1.0;
// Masses named as deciding between two gases.
constexpr std::size_t kDecidingMasses = 3;

// The inverse of a small symmetric positive definite matrix (row-major,
// n by n) by Cholesky; false when it is not positive definite.
bool InvertSymmetric(std::vector<double>& a, std::size_t n)
{
    std::vector<double> l(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= l[j * n + k] * l[j * n + k];
        if (!(d > 0.0))
            return false;
        l[j * n + j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double v = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                v -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = v / l[j * n + j];
        }
    }
    // The inverse column by column: L L^T x = e_c.
    std::vector<double> inverse(n * n, 0.0);
    std::vector<double> y(n);
    for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            double v = i == c ? 1.0 : 0.0;
            for (std::size_t k = 0; k < i; ++k)
                v -= l[i * n + k] * y[k];
            y[i] = v / l[i * n + i];
        }
        for (std::size_t i = n; i-- > 0;) {
            double v = y[i];
            for (std::size_t k = i + 1; k < n; ++k)
                v -= l[k * n + i] * inverse[k * n + c];
            inverse[i * n + c] = v / l[i * n + i];
        }
    }
    a = std::move(inverse);
    return true;
}

// A gas the gas fit chose.
struct FittedGas {
    int column = 0;       // into the gas columns
    double amount = 0.0;  // in the scan's units
    double sigma = 0.0;
    bool lowerBound = false;
    std::vector<int> alternatives;  // gas columns
    std::vector<int> undecidedBy;
    std::vector<int> decidedBy;
    std::vector<int> contradictedBy;
    int rival = -1;
    bool readable = true;  // some mass of it was read
};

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

    bool FindCandidates();
    void FitGases();
    void Decide(FitProblem& problem, const FitResult& fit, std::vector<FittedGas>& fitted) const;
    void FitScan();
    void Fill(const FitResult& fit, const std::vector<std::vector<int>>& alternatives);
    void FillGases(double signal);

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

    // The gas stage: the candidate gases, those chosen, and what they leave
    // to the ions: the peaks and a scan of the residual.
    std::vector<GasColumn> gasColumns_;
    std::vector<FitColumn> gasFitColumns_;
    std::vector<FittedGas> fittedGases_;
    std::vector<int> ionPeaks_;
    MeasuredSpectrum residual_;
    const MeasuredSpectrum* ionSpectrum_ = nullptr;
    std::optional<ValenceRule> rule_;
    std::vector<Composition> fragments_;  // every library gas's fragments: ions that always stand
    double n2Share_ = 1.0;
    std::vector<double> gasVariance_;  // by mass, in the scan's units squared: the gases' pattern uncertainty
};

bool Explainer::FindCandidates()
{
    long long step = 0;
    const long long limit = std::max<long long>(1, options_.maxScoredPerPeak);
    for (int peak : ionPeaks_) {
        PeakCandidates found(table_, *ionSpectrum_, fitMasses_, out_.noiseFloor, peak, options_.candidatesPerPeak, work_,
                             rule_ ? &*rule_ : nullptr);
        found.Search(1, options_.maxAtoms, limit);
        if (!found.Stopped() && !Report(++step))
            return false;
        if (options_.doublyCharged && !found.Stopped() && 2 * peak < kPatternBins) {
            found.Search(2, std::min(options_.maxAtoms, kMaxDoublyChargedAtoms), limit);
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

void Explainer::FitGases()
{
    out_.gasesTried = true;
    // Every gas's column is built once (for a series, once for all its
    // scans): the candidates are those of the selected elements (or all),
    // and N2's gives the pressures' scale.
    PreparedGases local;
    if (options_.prepared == nullptr)
        local = PrepareGases(table_, *options_.gases);
    const PreparedGases& prepared = options_.prepared != nullptr ? *options_.prepared : local;
    n2Share_ = prepared.n2Share;
    if (options_.leftoverIons)
        fragments_ = prepared.fragments;
    const bool fixed = options_.fixedGases.has_value();
    for (const GasColumn& gas : prepared.columns) {
        if (fixed ? std::find(options_.fixedGases->begin(), options_.fixedGases->end(), gas.gas->name) !=
                        options_.fixedGases->end()
                  : options_.allGases || UsesSelectedElements(table_, gas))
            gasColumns_.push_back(gas);
    }
    std::vector<bool> standing(kPatternBins, false);  // peaks and saturated masses
    for (int p : out_.peaks)
        standing[static_cast<std::size_t>(p)] = true;
    std::vector<bool> saturated(kPatternBins, false);
    for (int m : out_.saturated)
        saturated[static_cast<std::size_t>(m)] = standing[static_cast<std::size_t>(m)] = true;

    // A gas takes part when its strongest m/z was scanned and stands out
    // there, and the rest of the scan leaves room for enough of it to show:
    // its largest amount that predicts nowhere more than the scan holds
    // (within the noise and its pattern's own uncertainty).
    std::vector<GasColumn> kept;
    for (GasColumn& gas : gasColumns_) {
        if (fixed) {
            kept.push_back(std::move(gas));
            continue;
        }
        const auto top = static_cast<std::size_t>(gas.mz);
        if (!fitMasses_[top] || !standing[top])
            continue;
        double amount = std::numeric_limits<double>::infinity();
        for (int m = gas.column.first; m <= gas.column.Last(); ++m) {
            const auto u = static_cast<std::size_t>(m);
            const double v = gas.column.At(m) - kNoiseFloorsClear * gas.column.UncertaintyAt(m);
            if (!fitMasses_[u] || saturated[u] || !(v > 0.0))
                continue;
            amount = std::min(amount, (rows_.measured[u] + kNoiseFloorsClear * rows_.noise[u]) / v);
        }
        if (!saturated[top] && !(amount * gas.column.At(gas.mz) > kNoiseFloorsClear * rows_.noise[top]))
            continue;
        kept.push_back(std::move(gas));
    }
    gasColumns_ = std::move(kept);
    for (const GasColumn& gas : gasColumns_)
        gasFitColumns_.push_back(gas.column);

    FitRows rows = rows_;
    for (int m : out_.saturated)
        rows.noise[static_cast<std::size_t>(m)] = std::numeric_limits<double>::infinity();
    const std::vector<double> baseNoise = rows.noise;
    std::vector<double> spread(kPatternBins, 0.0);
    const auto spreadOf = [this](const FitResult& fit, std::vector<double>& variance) {
        std::fill(variance.begin(), variance.end(), 0.0);
        for (std::size_t i = 0; i < fit.set.size(); ++i) {
            const FitColumn& c = gasFitColumns_[static_cast<std::size_t>(fit.set[i])];
            for (int m = c.first; m <= c.Last(); ++m) {
                const double u = fit.amounts[i] * c.UncertaintyAt(m);
                variance[static_cast<std::size_t>(m)] += u * u;
            }
        }
    };

    std::vector<FittedGas> fitted;
    if (!gasFitColumns_.empty()) {
        const std::vector<bool> allowed(gasFitColumns_.size(), true);
        std::vector<int> everyColumn(gasFitColumns_.size());
        for (std::size_t c = 0; c < everyColumn.size(); ++c)
            everyColumn[c] = static_cast<int>(c);
        std::vector<int> previous{-1};
        for (int round = 0; round < kGasRounds; ++round) {
            FitProblem problem(gasFitColumns_, rows);
            StepwiseOptions stepwise;
            stepwise.maxColumns = static_cast<int>(gasFitColumns_.size());
            // Of two gases that fit as well, the one the library lists first.
            StepwiseFit select(problem, [](int, int) { return false; }, stepwise, nullptr);
            FitResult fit = select.Empty();
            if (fixed) {
                fit = problem.Solve(everyColumn);
            } else {
                select.Forward(fit, allowed);
                select.Prune(fit);
                select.Swap(fit, allowed);
            }
            spreadOf(fit, spread);
            const bool settled = fit.set == previous || round + 1 == kGasRounds;
            previous = fit.set;
            if (!settled) {
                // The next round weighs each mass by its noise and what the
                // chosen gases' minor fragments may be off there.
                for (std::size_t m = 0; m < rows.noise.size(); ++m)
                    if (std::isfinite(baseNoise[m]))
                        rows.noise[m] = std::sqrt(baseNoise[m] * baseNoise[m] + spread[m]);
                continue;
            }
            // One standard deviation of each amount: the inverse of the
            // weighted normal matrix, scaled by the reduced chi-square where
            // the fit is worse than its noise.
            long long weighted = 0;
            for (int m = 0; m < kPatternBins; ++m)
                weighted += problem.Weight(m) > 0.0 ? 1 : 0;
            const auto sigmasOf = [&problem, weighted](const FitResult& f) {
                const std::size_t k = f.set.size();
                std::vector<double> normal(k * k);
                for (std::size_t i = 0; i < k; ++i)
                    for (std::size_t j = 0; j < k; ++j)
                        normal[i * k + j] = problem.G(f.set[i], f.set[j]);
                const long long freedom = weighted - static_cast<long long>(k);
                const double chi = freedom > 0 ? f.objective / static_cast<double>(freedom) : 1.0;
                std::vector<double> sigmas(k, 0.0);
                if (InvertSymmetric(normal, k))
                    for (std::size_t i = 0; i < k; ++i)
                        sigmas[i] = std::sqrt(std::max(0.0, normal[i * k + i]) * std::max(1.0, chi));
                return sigmas;
            };
            if (fixed) {
                // Every gas of the set is given, at 0 where the fit leaves it
                // out, with the deviation of the fit over all of them that
                // the scan reads; where they cannot all be told apart, what
                // each could be on its own.
                FitResult all;
                for (std::size_t c = 0; c < gasFitColumns_.size(); ++c) {
                    const auto column = static_cast<int>(c);
                    if (problem.Diagonal(column) > 0.0) {
                        all.set.push_back(column);
                        const auto at = std::find(fit.set.begin(), fit.set.end(), column);
                        all.amounts.push_back(at == fit.set.end() ? 0.0
                                                                  : fit.amounts[static_cast<std::size_t>(at - fit.set.begin())]);
                    }
                }
                all.objective = fit.objective;
                std::vector<double> sigmas = sigmasOf(all);
                if (std::any_of(sigmas.begin(), sigmas.end(), [](double v) { return !(v > 0.0); })) {
                    for (std::size_t i = 0; i < all.set.size(); ++i)
                        sigmas[i] = sigmasOf({{all.set[i]}, {0.0}, fit.objective}).front();
                }
                for (std::size_t c = 0; c < gasFitColumns_.size(); ++c) {
                    FittedGas gas;
                    gas.column = static_cast<int>(c);
                    const auto at = std::find(all.set.begin(), all.set.end(), gas.column);
                    if (at == all.set.end()) {
                        gas.readable = false;
                    } else {
                        const auto i = static_cast<std::size_t>(at - all.set.begin());
                        gas.amount = all.amounts[i];
                        gas.sigma = sigmas[i];
                    }
                    fitted.push_back(std::move(gas));
                }
                break;
            }
            // A gas the data cannot tell from none (less than one standard deviation) is
            // not claimed: the weakest such goes, and the rest are refitted.
            std::vector<double> sigmas = sigmasOf(fit);
            for (;;) {
                std::size_t weakest = fit.set.size();
                double lowest = kSignificant;
                for (std::size_t i = 0; i < fit.set.size(); ++i) {
                    if (sigmas[i] > 0.0 && fit.amounts[i] / sigmas[i] < lowest &&
                        !saturated[static_cast<std::size_t>(gasColumns_[static_cast<std::size_t>(fit.set[i])].mz)]) {
                        lowest = fit.amounts[i] / sigmas[i];
                        weakest = i;
                    }
                }
                if (weakest == fit.set.size())
                    break;
                std::vector<int> set = fit.set;
                set.erase(set.begin() + static_cast<std::ptrdiff_t>(weakest));
                fit = set.empty() ? select.Empty() : problem.Solve(set);
                sigmas = sigmasOf(fit);
            }
            const std::vector<std::vector<int>> alternatives = select.Alternatives(fit);
            for (std::size_t i = 0; i < fit.set.size(); ++i) {
                FittedGas gas;
                gas.column = fit.set[i];
                gas.amount = fit.amounts[i];
                gas.sigma = sigmas[i];
                if (i < alternatives.size())
                    gas.alternatives = alternatives[i];
                fitted.push_back(std::move(gas));
            }
            Decide(problem, fit, fitted);
            break;
        }
    }

    // A saturated mass is at least what it reads: what explains it is
    // raised to that, and a gas whose strongest mass it is is a lower bound.
    for (int m : out_.saturated) {
        const auto u = static_cast<std::size_t>(m);
        double predicted = 0.0;
        FittedGas* largest = nullptr;
        double largestValue = 0.0;
        for (FittedGas& gas : fitted) {
            const double v = gas.amount * gasFitColumns_[static_cast<std::size_t>(gas.column)].At(m);
            predicted += v;
            if (v > largestValue) {
                largestValue = v;
                largest = &gas;
            }
        }
        if (largest == nullptr) {
            // Nothing chosen reaches it: the first gas whose strongest mass it is.
            for (std::size_t c = 0; c < gasColumns_.size() && largest == nullptr; ++c) {
                if (gasColumns_[c].mz != m)
                    continue;
                const auto column = static_cast<int>(c);
                const auto in = std::find_if(fitted.begin(), fitted.end(),
                                             [column](const FittedGas& gas) { return gas.column == column; });
                if (in != fitted.end()) {
                    largest = &*in;  // a fixed set's, fitted at 0
                } else {
                    FittedGas bound;  // saturated: known only to be at least what it reads
                    bound.column = column;
                    bound.lowerBound = true;
                    fitted.push_back(std::move(bound));
                    largest = &fitted.back();
                }
            }
        }
        if (largest == nullptr)
            continue;
        const double value = gasFitColumns_[static_cast<std::size_t>(largest->column)].At(m);
        if (predicted < rows_.measured[u] && value > 0.0)
            largest->amount += (rows_.measured[u] - predicted) / value;
    }
    for (FittedGas& gas : fitted) {
        if (std::find(out_.saturated.begin(), out_.saturated.end(), gasColumns_[static_cast<std::size_t>(gas.column)].mz) !=
            out_.saturated.end())
            gas.lowerBound = true;
    }

    // What the gases leave, with their patterns' uncertainty as noise, goes to the ions.
    FitResult final;
    for (const FittedGas& gas : fitted) {
        final.set.push_back(gas.column);
        final.amounts.push_back(gas.amount);
    }
    spreadOf(final, spread);
    residual_ = spectrum_;
    for (int m = 0; m < kPatternBins; ++m) {
        const auto u = static_cast<std::size_t>(m);
        double predicted = 0.0;
        for (const FittedGas& gas : fitted)
            predicted += gas.amount * gasFitColumns_[static_cast<std::size_t>(gas.column)].At(m);
        rows_.measured[u] -= predicted;
        if (std::isfinite(rows_.noise[u]))
            rows_.noise[u] = std::sqrt(rows_.noise[u] * rows_.noise[u] + spread[u]);
        if (saturated[u])
            rows_.noise[u] = std::numeric_limits<double>::infinity();
        residual_.intensity[u] = std::max(0.0, rows_.measured[u] * scale_);
    }
    for (int p : out_.peaks) {
        const auto u = static_cast<std::size_t>(p);
        if (!saturated[u] && rows_.measured[u] > kNoiseFloorsClear * rows_.noise[u])
            ionPeaks_.push_back(p);
    }
    for (FittedGas& gas : fitted) {
        gas.amount *= scale_;
        gas.sigma *= scale_;
    }
    gasVariance_.resize(spread.size());
    for (std::size_t m = 0; m < spread.size(); ++m)
        gasVariance_[m] = spread[m] * scale_ * scale_;
    fittedGases_ = std::move(fitted);
}

void Explainer::Decide(FitProblem& problem, const FitResult& fit, std::vector<FittedGas>& fitted) const
{
    const auto predict = [this](const FitResult& f, int m) {
        double v = 0.0;
        for (std::size_t i = 0; i < f.set.size(); ++i)
            v += f.amounts[i] * gasFitColumns_[static_cast<std::size_t>(f.set[i])].At(m);
        return v;
    };
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        FittedGas& gas = fitted[i];
        const GasColumn& own = gasColumns_[static_cast<std::size_t>(gas.column)];
        if (!gas.alternatives.empty()) {
            // The masses where the patterns differ most, all within the noise.
            const GasColumn& other = gasColumns_[static_cast<std::size_t>(gas.alternatives.front())];
            std::vector<std::pair<double, int>> differ;
            for (int m = 0; m < kPatternBins; ++m) {
                const double a = own.column.At(m) / own.column.At(own.mz);
                const double b = other.column.At(m) / other.column.At(other.mz);
                if (fitMasses_[static_cast<std::size_t>(m)] && std::abs(a - b) > 0.005)
                    differ.emplace_back(-std::abs(a - b), m);
            }
            std::sort(differ.begin(), differ.end());
            for (std::size_t d = 0; d < differ.size() && d < kDecidingMasses; ++d)
                gas.undecidedBy.push_back(differ[d].second);
            std::sort(gas.undecidedBy.begin(), gas.undecidedBy.end());
            continue;
        }
        // The nearest rival: another gas strong at this one's strongest
        // mass that, in its place and refitted, fits best.
        double best = std::numeric_limits<double>::infinity();
        FitResult bestFit;
        for (int c = 0; c < problem.Size(); ++c) {
            const GasColumn& rival = gasColumns_[static_cast<std::size_t>(c)];
            if (std::find(fit.set.begin(), fit.set.end(), c) != fit.set.end() ||
                !(rival.column.At(own.mz) > 0.2 * rival.column.At(rival.mz)))
                continue;
            std::vector<int> set = fit.set;
            set[i] = c;
            std::sort(set.begin(), set.end());
            const FitResult tried = problem.Solve(set);
            if (tried.objective < best) {
                best = tried.objective;
                bestFit = tried;
                gas.rival = c;
            }
        }
        if (gas.rival < 0)
            continue;
        // A mass where the two predictions differ clearly speaks for the one
        // nearer its reading: CO is no choice over N2 when 12 reads nothing.
        std::vector<std::pair<double, int>> speaksFor;
        std::vector<std::pair<double, int>> speaksAgainst;
        for (int m = 0; m < kPatternBins; ++m) {
            const double w = problem.Weight(m);
            if (!(w > 0.0))
                continue;
            const double chosen = predict(fit, m);
            const double other = predict(bestFit, m);
            const double z = std::abs(chosen - other) * std::sqrt(w);
            if (!(z > kNoiseFloorsClear))
                continue;
            const double reading = rows_.measured[static_cast<std::size_t>(m)];
            (std::abs(chosen - reading) <= std::abs(other - reading) ? speaksFor : speaksAgainst).emplace_back(-z, m);
        }
        const auto strongest = [](std::vector<std::pair<double, int>>& differ) {
            std::sort(differ.begin(), differ.end());
            std::vector<int> masses;
            for (std::size_t d = 0; d < differ.size() && d < kDecidingMasses; ++d)
                masses.push_back(differ[d].second);
            std::sort(masses.begin(), masses.end());
            return masses;
        };
        gas.decidedBy = strongest(speaksFor);
        gas.contradictedBy = strongest(speaksAgainst);
    }
}

void Explainer::FillGases(double signal)
{
    const double n2Share = n2Share_;
    out_.pressureUnit = IsPressureUnit(spectrum_.unit) ? spectrum_.unit : std::string();
    const auto pressureOf = [&](const FittedGas& gas) {
        const GasColumn& column = gasColumns_[static_cast<std::size_t>(gas.column)];
        return gas.amount * column.total / column.gas->sensitivity;
    };
    // A fixed set keeps the library's order, the same in every scan.
    if (!options_.fixedGases)
        std::stable_sort(fittedGases_.begin(), fittedGases_.end(),
                         [&](const FittedGas& a, const FittedGas& b) { return pressureOf(a) > pressureOf(b); });
    std::vector<double> pressure;
    std::vector<double> perAmount;  // pressure per unit amount
    for (const FittedGas& gas : fittedGases_) {
        const GasColumn& column = gasColumns_[static_cast<std::size_t>(gas.column)];
        perAmount.push_back(column.total / column.gas->sensitivity * n2Share);
        pressure.push_back(gas.amount * perAmount.back());
    }
    double total = 0.0;
    for (double p : pressure)
        total += p;
    for (std::size_t i = 0; i < fittedGases_.size(); ++i) {
        const FittedGas& fitted = fittedGases_[i];
        const GasColumn& column = gasColumns_[static_cast<std::size_t>(fitted.column)];
        ExplainedGas gas;
        gas.name = column.gas->name;
        gas.formula = column.gas->formula;
        gas.sensitivity = column.gas->sensitivity;
        gas.source = column.gas->Source();
        gas.mz = column.mz;
        gas.intensity = fitted.amount * column.column.At(column.mz);
        gas.share = signal > 0.0 ? fitted.amount * column.total / signal : 0.0;
        gas.pressure = pressure[i];
        gas.pressureSigma = fitted.sigma * perAmount[i];
        gas.pressureShare = total > 0.0 ? pressure[i] / total : 0.0;
        // The share's deviation with the others' pressures as they are:
        // d(p_i / P) = dp_i (P - p_i) / P^2.
        gas.pressureShareSigma = total > 0.0 ? gas.pressureSigma * (total - pressure[i]) / (total * total) : 0.0;
        gas.lowerBound = fitted.lowerBound;
        gas.readable = fitted.readable;
        for (int a : fitted.alternatives) {
            const GasEntry& other = *gasColumns_[static_cast<std::size_t>(a)].gas;
            gas.alternatives.push_back(other.formula ? *other.formula : other.name);
        }
        gas.undecidedBy = fitted.undecidedBy;
        gas.decidedBy = fitted.decidedBy;
        gas.contradictedBy = fitted.contradictedBy;
        if (fitted.rival >= 0)
            gas.rival = gasColumns_[static_cast<std::size_t>(fitted.rival)].gas->name;
        out_.gases.push_back(std::move(gas));
    }
}

void Explainer::FitScan()
{
    FitProblem problem(columns_, rows_);
    StepwiseOptions stepwise;
    stepwise.maxColumns = maxSpecies_;
    // Of two ions that fit as well, one a library gas gives is named (C2H2+
    // at 26 rather than CN+, C3H5+ at 41 rather than HC2O+); then the
    // simpler; then the one found first.
    std::vector<bool> libraryIon(candidates_.size(), false);
    for (std::size_t c = 0; c < candidates_.size(); ++c)
        libraryIon[c] = candidates_[c].ion.charge == 1 &&
                        std::find(fragments_.begin(), fragments_.end(), candidates_[c].ion.composition) != fragments_.end();
    StepwiseFit select(
        problem,
        [this, &libraryIon](int a, int b) {
            const auto ua = static_cast<std::size_t>(a);
            const auto ub = static_cast<std::size_t>(b);
            if (libraryIon[ua] != libraryIon[ub])
                return static_cast<bool>(libraryIon[ua]);
            return SimplerIon(candidates_[ua], candidates_[ub]);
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
    out_.speciesCapped = static_cast<int>(fit.set.size()) >= maxSpecies_ && !select.WithinNoise(fit);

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
    for (const FittedGas& gas : fittedGases_)
        signal += gas.amount * gasColumns_[static_cast<std::size_t>(gas.column)].total;
    if (options_.gases != nullptr)
        FillGases(signal);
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
    for (int p : out_.saturated)
        isPeak[static_cast<std::size_t>(p)] = true;
    for (int m = 0; m < kPatternBins; ++m) {
        ExplainedMass mass;
        mass.mass = m;
        mass.measured = spectrum_.At(m);
        for (std::size_t g = 0; g < fittedGases_.size(); ++g) {
            const double value =
                fittedGases_[g].amount * gasColumns_[static_cast<std::size_t>(fittedGases_[g].column)].column.At(m);
            mass.fitted += value;
            if (value > visible && value > 0.0)
                mass.contributions.push_back({static_cast<int>(g), value, true});
        }
        for (std::size_t s = 0; s < out_.species.size(); ++s) {
            const double value = chosen[s].amount * columns_[static_cast<std::size_t>(chosen[s].candidate)].At(m);
            mass.fitted += value;
            if (value > visible && value > 0.0)
                mass.contributions.push_back({static_cast<int>(s), value, false});
        }
        if (!isPeak[static_cast<std::size_t>(m)] && mass.contributions.empty())
            continue;
        mass.residual = mass.measured - mass.fitted;
        std::stable_sort(mass.contributions.begin(), mass.contributions.end(),
                         [](const Contribution& a, const Contribution& b) { return a.intensity > b.intensity; });
        out_.masses.push_back(std::move(mass));
    }
    for (const ExplainedMass& mass : out_.masses) {
        const auto u = static_cast<std::size_t>(mass.mass);
        const double base = ReadingNoise(spectrum_, out_.noiseFloor, mass.mass);
        const double noise = std::sqrt(base * base + (gasVariance_.empty() ? 0.0 : gasVariance_[u]));
        if (!isPeak[u])
            continue;
        // A saturated mass is at least what it reads: only too little is a fault.
        const bool saturated = spectrum_.Overflowed(mass.mass);
        if (saturated ? mass.residual > kNoiseFloorsClear * noise : std::abs(mass.residual) > kNoiseFloorsClear * noise)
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
        // Where a background was taken off, what stands out must stand out
        // of the noise of what was taken too.
        const double taken = kRelativeNoise * std::max(0.0, spectrum_.Taken(m));
        if (value > kNoiseFloorsClear * (out_.noiseFloor + taken) && value > 0.0) {
            if (const int of = spectrum_.FlankOf(m); of >= 0)
                out_.flanks.push_back({m, of});
            else
                out_.peaks.push_back(m);
            if (spectrum_.Overflowed(m))
                out_.saturated.push_back(m);
        }
    }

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
        rows_.noise[u] = MassNoise(floorScaled_, (ReadIntensity(spectrum_, m) + std::max(0.0, spectrum_.Taken(m))) / scale_);
        if (spectrum_.At(m) < -kNoiseFloorsClear * ReadingNoise(spectrum_, out_.noiseFloor, m))
            out_.belowBackground.push_back(m);
    }
    // A flank's reading is another peak's side: it bounds what is there
    // from above, and no more. With its reading as its noise, nothing there
    // costs one noise, while a fit far above it costs as much as anywhere.
    for (const ExplainedFlank& flank : out_.flanks) {
        const auto u = static_cast<std::size_t>(flank.mass);
        rows_.noise[u] = std::max(rows_.noise[u], rows_.measured[u]);
    }

    // Gases first; the ions explain what they leave.
    ionSpectrum_ = &spectrum_;
    ionPeaks_ = out_.peaks;
    if (options_.gases != nullptr) {
        ionPeaks_.clear();
        FitGases();
        ionSpectrum_ = &residual_;
    }
    if (!options_.leftoverIons)
        ionPeaks_.clear();
    else
        rule_.emplace(table_, fragments_, true);

    maxSpecies_ = static_cast<int>(std::min<std::size_t>(kMaxSpecies, 2 * ionPeaks_.size()));
    out_.speciesLimit = maxSpecies_;
    searchSteps_ = static_cast<long long>(ionPeaks_.size()) * (options_.doublyCharged ? 2 : 1);
    total_ = searchSteps_ + 2LL * maxSpecies_;
    if (total_ == 0) {
        total_ = 1;
        Report(0);
        Fill({}, {});
        if (options_.gases != nullptr)
            out_.verdicts = JudgeScan(out_, *options_.gases);
        if (!out_.cancelled)
            Report(1);
        return;
    }
    if (!Report(0))
        return Fill({}, {});

    if (!FindCandidates())
        return Fill({}, {});

    FitScan();
    if (options_.gases != nullptr)
        out_.verdicts = JudgeScan(out_, *options_.gases);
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
