#include "analysis/scan_explain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/isotope_pattern.h"
#include "analysis/noise_floor.h"
#include "analysis/spectrum_match.h"

namespace molvane {

namespace {

// A peak stands above this many noise floors; a residual stands clear of the
// noise when it is above this many of its mass's noise (Explainer::Noise).
constexpr double kClear = kNoiseFloorsClear;
// The fit's objective is the sum over the scan's masses of (residual / noise)^2.
// Two fits whose objectives differ by less than this cannot be told apart.
constexpr double kTie = 1.0;
// An ion must lower the objective by more than one mass at kClear noises,
// or it explains nothing the noise could not.
constexpr double kWorthAnIon = kClear * kClear;
// Ions tried with a full refit at each step, the best by what they would
// gain on their own; the others cannot beat them by enough to matter.
constexpr int kScreened = 32;
constexpr int kMaxSpecies = 64;
// Rounds of swapping a chosen ion for a better one before settling.
constexpr int kSwapRounds = 4;
// The search asks the caller whether to go on after this many compositions.
constexpr long long kPollEvery = 4096;
// Contributions below this share of the noise floor cannot show in any scan;
// they count in the fitted value but are not listed.
constexpr double kVisible = 0.01;

// An ion found at a peak, with its pattern by m/z.
struct Candidate {
    Ion ion;
    long long atoms = 0;
    int mass = 0;
    int mz = 0;                  // the strongest bin of the pattern
    int first = 0;               // m/z of values[0]
    std::vector<double> values;  // the pattern at first, first + 1, ...
    double total = 0.0;          // what the pattern holds over all m/z

    int Last() const { return first + static_cast<int>(values.size()) - 1; }
    double At(int m) const
    {
        return m >= first && m <= Last() ? values[static_cast<std::size_t>(m - first)] : 0.0;
    }
};

// Orders candidates of one peak by reach (see Reach), the larger first, then
// charge 1, fewer atoms, search order.
struct ReachKey {
    double reach;
    long long atoms;
    int charge;
    long long order;

    bool operator<(const ReachKey& other) const
    {
        if (reach != other.reach)
            return reach > other.reach;
        if (charge != other.charge)
            return charge < other.charge;
        if (atoms != other.atoms)
            return atoms < other.atoms;
        return order < other.order;
    }
};

// The best few candidates by Key, whose operator< means better; the worst
// kept sits at the top of a heap.
template <typename Key>
class Best {
public:
    explicit Best(int keep) : keep_(std::max(0, keep)) {}

    // The row to fill for a candidate of this key, or null when it is not kept.
    Candidate* Offer(const Key& key)
    {
        std::size_t row = 0;
        if (rows_.size() < static_cast<std::size_t>(keep_)) {
            row = rows_.size();
            rows_.push_back({key, {}});
            heap_.push_back(row);
        } else {
            if (keep_ == 0 || !(key < rows_[heap_.front()].first))
                return nullptr;
            std::pop_heap(heap_.begin(), heap_.end(), Order{&rows_});
            row = heap_.back();
            rows_[row].first = key;
        }
        std::push_heap(heap_.begin(), heap_.end(), Order{&rows_});
        return &rows_[row].second;
    }

    // Best first.
    std::vector<std::pair<Key, Candidate>> Take()
    {
        std::sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        heap_.clear();
        return std::move(rows_);
    }

private:
    struct Order {
        const std::vector<std::pair<Key, Candidate>>* rows;
        bool operator()(std::size_t a, std::size_t b) const { return (*rows)[a].first < (*rows)[b].first; }
    };

    int keep_;
    std::vector<std::pair<Key, Candidate>> rows_;
    std::vector<std::size_t> heap_;
};

// Scores every composition of one peak against the scan and keeps the best
// few, with their patterns at m/z.
//
// The match score (MatchMisfit) compares one pattern with the scan around
// the peak, so in a mixture it also counts the neighbours' signal against
// an ion: O at 16 scores badly beside N at 14 and H2O at 18. Half the places
// therefore go by reach: how much of the peak the ion can explain alone
// without predicting more than the scan holds anywhere, ties going to fewer
// atoms. The two lists take turns, the match score first, until the peak's
// places are filled.
class PeakVisitor final : public CompositionVisitor {
public:
    PeakVisitor(const ElementTable& table, const MeasuredSpectrum& spectrum, const std::array<bool, kPatternBins>& fit,
                double noiseFloor, int peak, int keep, const std::function<bool()>& goOn)
        : builder_(table),
          spectrum_(spectrum),
          fit_(fit),
          floor_(noiseFloor),
          peak_(peak),
          keep_(keep),
          goOn_(goOn),
          byMisfit_(keep),
          byReach_(keep)
    {
        built_.fill(0.0);
        seen_.fill(0.0);
    }

    // Compositions from here on are ions of this charge, at most limit of them.
    void SetCharge(int charge) { charge_ = charge; }
    void SetLimit(long long limit)
    {
        limit_ = limit;
        visitedHere_ = 0;
    }

    bool Visit(const Composition& composition) override
    {
        if (visited_ % kPollEvery == kPollEvery - 1 && !goOn_()) {
            stopped_ = true;
            return false;
        }
        if (visitedHere_ >= limit_) {
            capped_ = true;
            return false;
        }
        ++visited_;
        ++visitedHere_;
        builtSpan_ = builder_.Build(composition, built_, builtSpan_);
        const IsotopePattern* pattern = &built_;
        BinSpan span = builtSpan_;
        if (charge_ == 2) {
            // Mass 2k is seen at k; an odd mass would be seen at a half m/z,
            // which a whole-mass scan gives to neither neighbour: left out.
            if (!seenSpan_.Empty())
                std::fill(seen_.begin() + seenSpan_.first, seen_.begin() + seenSpan_.last + 1, 0.0);
            seenSpan_ = {};
            if (!builtSpan_.Empty()) {
                seenSpan_ = {(builtSpan_.first + 1) / 2, builtSpan_.last / 2};
                for (int m = seenSpan_.first; m <= seenSpan_.last; ++m)
                    seen_[static_cast<std::size_t>(m)] = built_[static_cast<std::size_t>(2 * m)];
            }
            pattern = &seen_;
            span = seenSpan_;
        }
        const long long atoms = AtomCount(composition);
        if (Candidate* row = byMisfit_.Offer({MatchMisfit(*pattern, span, peak_, spectrum_, floor_), visited_}))
            Fill(*row, composition, atoms, *pattern, span);
        if (Candidate* row = byReach_.Offer({Reach(*pattern, span), atoms, charge_, visited_}))
            Fill(*row, composition, atoms, *pattern, span);
        return true;
    }

    long long Visited() const { return visited_; }
    bool Stopped() const { return stopped_; }
    bool Capped() const { return capped_; }

    // The kept candidates, in search order.
    std::vector<Candidate> Take()
    {
        std::vector<std::pair<long long, Candidate>> lists[2];
        for (auto& row : byMisfit_.Take())
            lists[0].emplace_back(row.first.searchIndex, std::move(row.second));
        for (auto& row : byReach_.Take())
            lists[1].emplace_back(row.first.order, std::move(row.second));
        std::vector<std::pair<long long, Candidate>> kept;
        const auto taken = [&kept](long long order) {
            return std::any_of(kept.begin(), kept.end(), [order](const auto& k) { return k.first == order; });
        };
        std::size_t next[2] = {0, 0};
        while (static_cast<int>(kept.size()) < keep_ && (next[0] < lists[0].size() || next[1] < lists[1].size())) {
            for (int l = 0; l < 2; ++l) {
                std::vector<std::pair<long long, Candidate>>& list = lists[l];
                std::size_t& n = next[l];
                while (n < list.size() && taken(list[n].first))
                    ++n;
                if (n < list.size() && static_cast<int>(kept.size()) < keep_)
                    kept.push_back(std::move(list[n++]));
            }
        }
        std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Candidate> result;
        result.reserve(kept.size());
        for (auto& k : kept)
            result.push_back(std::move(k.second));
        return result;
    }

private:
    // The share of the peak the pattern can explain alone: its largest
    // amount that predicts no more than measured plus kClear noises at any
    // mass of the scan, at the peak, over what was measured there (at most 1).
    double Reach(const IsotopePattern& pattern, BinSpan span) const
    {
        const double measuredPeak = ReadIntensity(spectrum_, peak_);
        const double patternPeak = peak_ >= 0 && peak_ < kPatternBins ? pattern[static_cast<std::size_t>(peak_)] : 0.0;
        if (!(measuredPeak > 0.0) || !(patternPeak > 0.0))
            return 0.0;
        double amount = measuredPeak / patternPeak;
        for (int m = span.first; m <= span.last; ++m) {
            const double p = pattern[static_cast<std::size_t>(m)];
            if (!fit_[static_cast<std::size_t>(m)] || !(p > 0.0))
                continue;
            const double measured = ReadIntensity(spectrum_, m);
            amount = std::min(amount, (measured + kClear * (floor_ + kRelativeNoise * measured)) / p);
        }
        return std::min(1.0, amount * patternPeak / measuredPeak);
    }

    void Fill(Candidate& candidate, const Composition& composition, long long atoms, const IsotopePattern& pattern,
              BinSpan span) const
    {
        candidate.ion = {composition, charge_};
        candidate.atoms = atoms;
        candidate.mass = peak_ * charge_;
        candidate.values.clear();
        candidate.total = 0.0;
        candidate.first = span.Empty() ? peak_ : span.first;
        candidate.mz = peak_;
        double strongest = -1.0;
        for (int m = span.first; m <= span.last; ++m) {
            const double v = pattern[static_cast<std::size_t>(m)];
            candidate.values.push_back(v);
            candidate.total += v;
            if (v > strongest) {
                strongest = v;
                candidate.mz = m;
            }
        }
    }

    PatternBuilder builder_;
    const MeasuredSpectrum& spectrum_;
    const std::array<bool, kPatternBins>& fit_;
    double floor_;
    int peak_;
    int keep_;
    const std::function<bool()>& goOn_;
    int charge_ = 1;
    IsotopePattern built_;  // by mass
    BinSpan builtSpan_;
    IsotopePattern seen_;  // by m/z, for charge 2
    BinSpan seenSpan_;
    Best<RankKey> byMisfit_;  // by match score, the order of ranked results
    Best<ReachKey> byReach_;
    long long visited_ = 0;
    long long visitedHere_ = 0;  // in the search of the current charge
    long long limit_ = std::numeric_limits<long long>::max();
    bool stopped_ = false;
    bool capped_ = false;
};

// A set of ions with their non-negative amounts (in units of the scan's
// largest intensity) and the objective they reach.
struct Fit {
    std::vector<int> set;  // candidate indices, ascending
    std::vector<double> amounts;
    double objective = 0.0;
};

// Weighted least squares over the scan: b is the scan scaled to its largest
// intensity, each mass weighted by 1 / noise^2. Products of two patterns
// (the Gram matrix) are computed a column at a time, for the ions that enter
// a fit, and kept.
class Problem {
public:
    Problem(const std::vector<Candidate>& candidates, const std::array<double, kPatternBins>& scaled,
            const std::array<double, kPatternBins>& weights)
        : candidates_(candidates), b_(scaled), w_(weights), columns_(candidates.size())
    {
        for (int m = 0; m < kPatternBins; ++m)
            bb_ += w_[static_cast<std::size_t>(m)] * b_[static_cast<std::size_t>(m)] * b_[static_cast<std::size_t>(m)];
        for (const Candidate& c : candidates_) {
            double h = 0.0;
            double d = 0.0;
            for (int m = c.first; m <= c.Last(); ++m) {
                const double v = c.At(m);
                h += w_[static_cast<std::size_t>(m)] * v * b_[static_cast<std::size_t>(m)];
                d += w_[static_cast<std::size_t>(m)] * v * v;
            }
            h_.push_back(h);
            diagonal_.push_back(d);
        }
    }

    int Size() const { return static_cast<int>(candidates_.size()); }
    double Baseline() const { return bb_; }  // the objective with no ion
    double H(int i) const { return h_[static_cast<std::size_t>(i)]; }
    double Diagonal(int i) const { return diagonal_[static_cast<std::size_t>(i)]; }

    // Products of candidate j's pattern with every candidate's.
    const std::vector<double>& Column(int j)
    {
        std::vector<double>& column = columns_[static_cast<std::size_t>(j)];
        if (column.empty()) {
            column.resize(candidates_.size());
            for (int i = 0; i < Size(); ++i)
                column[static_cast<std::size_t>(i)] = i == j ? Diagonal(i) : Product(i, j);
        }
        return column;
    }

    double G(int i, int j)
    {
        if (i == j)
            return Diagonal(i);
        if (!columns_[static_cast<std::size_t>(j)].empty())
            return columns_[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
        return Column(i)[static_cast<std::size_t>(j)];
    }

    // Non-negative least squares over set (Lawson and Hanson), started from
    // start: the amounts of a previous fit by candidate, 0 for the others.
    Fit Solve(const std::vector<int>& set, const std::vector<double>& start);

private:
    double Product(int i, int j) const
    {
        const Candidate& a = candidates_[static_cast<std::size_t>(i)];
        const Candidate& c = candidates_[static_cast<std::size_t>(j)];
        double sum = 0.0;
        for (int m = std::max(a.first, c.first); m <= std::min(a.Last(), c.Last()); ++m)
            sum += w_[static_cast<std::size_t>(m)] * a.At(m) * c.At(m);
        return sum;
    }

    const std::vector<Candidate>& candidates_;
    const std::array<double, kPatternBins>& b_;
    const std::array<double, kPatternBins>& w_;
    double bb_ = 0.0;
    std::vector<double> h_;
    std::vector<double> diagonal_;
    std::vector<std::vector<double>> columns_;
};

// Solves a * z = rhs for the rows and columns in passive of a symmetric
// matrix by Cholesky; false when the columns are (nearly) dependent.
bool SolvePassive(const std::vector<double>& a, int n, const std::vector<int>& passive, const std::vector<double>& rhs,
                  std::vector<double>& z)
{
    const std::size_t k = passive.size();
    std::vector<double> l(k * k, 0.0);
    for (std::size_t r = 0; r < k; ++r) {
        for (std::size_t c = 0; c <= r; ++c) {
            double sum = a[static_cast<std::size_t>(passive[r] * n + passive[c])];
            for (std::size_t t = 0; t < c; ++t)
                sum -= l[r * k + t] * l[c * k + t];
            if (r == c) {
                // Columns are scaled to a unit diagonal: a tiny pivot means dependence.
                if (!(sum > 1e-11))
                    return false;
                l[r * k + r] = std::sqrt(sum);
            } else {
                l[r * k + c] = sum / l[c * k + c];
            }
        }
    }
    std::vector<double> y(k);
    for (std::size_t r = 0; r < k; ++r) {
        double sum = rhs[static_cast<std::size_t>(passive[r])];
        for (std::size_t t = 0; t < r; ++t)
            sum -= l[r * k + t] * y[t];
        y[r] = sum / l[r * k + r];
    }
    z.assign(static_cast<std::size_t>(n), 0.0);
    for (std::size_t r = k; r-- > 0;) {
        double sum = y[r];
        for (std::size_t t = r + 1; t < k; ++t)
            sum -= l[t * k + r] * z[static_cast<std::size_t>(passive[t])];
        z[static_cast<std::size_t>(passive[r])] = sum / l[r * k + r];
    }
    return true;
}

Fit Problem::Solve(const std::vector<int>& set, const std::vector<double>& start)
{
    const int n = static_cast<int>(set.size());
    const auto un = static_cast<std::size_t>(n);
    // Scaled to a unit diagonal, so that tolerances mean the same for faint and strong ions.
    std::vector<double> scale(un);
    for (std::size_t i = 0; i < un; ++i)
        scale[i] = std::sqrt(std::max(Diagonal(set[i]), std::numeric_limits<double>::min()));
    std::vector<double> a(un * un);
    std::vector<double> h(un);
    for (std::size_t i = 0; i < un; ++i) {
        h[i] = H(set[i]) / scale[i];
        for (std::size_t j = 0; j <= i; ++j) {
            const double g = (i == j ? Diagonal(set[i]) : G(set[i], set[j])) / (scale[i] * scale[j]);
            a[i * un + j] = g;
            a[j * un + i] = g;
        }
    }
    std::vector<double> x(un, 0.0);
    std::vector<bool> passive(un, false);
    std::vector<bool> excluded(un, false);
    for (std::size_t i = 0; i < un; ++i) {
        const double s = start[static_cast<std::size_t>(set[i])];
        if (s > 0.0 && Diagonal(set[i]) > 0.0) {
            x[i] = s * scale[i];
            passive[i] = true;
        }
        if (!(Diagonal(set[i]) > 0.0))
            excluded[i] = true;  // nothing of it is on a weighted mass
    }
    double hMax = 0.0;
    for (double v : h)
        hMax = std::max(hMax, std::abs(v));
    const double tolerance = 1e-10 * (1.0 + hMax);

    // Moves x to the least-squares solution on the passive set, stepping
    // back to the boundary and dropping ions that would turn negative.
    std::vector<double> z;
    const auto settle = [&](int added) {
        for (int guard = 0; guard <= n + 1; ++guard) {
            std::vector<int> p;
            for (int i = 0; i < n; ++i) {
                if (passive[static_cast<std::size_t>(i)])
                    p.push_back(i);
            }
            if (p.empty())
                return;
            if (!SolvePassive(a, n, p, h, z)) {
                // Dependent on those already in: take the newcomer (or the last) out again.
                const int drop = added >= 0 ? added : p.back();
                passive[static_cast<std::size_t>(drop)] = false;
                excluded[static_cast<std::size_t>(drop)] = true;
                x[static_cast<std::size_t>(drop)] = 0.0;
                added = -1;
                continue;
            }
            bool feasible = true;
            for (int i : p)
                feasible = feasible && z[static_cast<std::size_t>(i)] > 0.0;
            if (feasible) {
                for (int i : p)
                    x[static_cast<std::size_t>(i)] = z[static_cast<std::size_t>(i)];
                return;
            }
            double alpha = 1.0;
            int blocking = -1;
            for (int i : p) {
                const auto u = static_cast<std::size_t>(i);
                if (z[u] <= 0.0) {
                    const double step = x[u] / (x[u] - z[u]);
                    if (step < alpha || blocking < 0) {
                        alpha = step;
                        blocking = i;
                    }
                }
            }
            for (int i : p) {
                const auto u = static_cast<std::size_t>(i);
                x[u] += alpha * (z[u] - x[u]);
                if (i == blocking || x[u] <= 0.0) {
                    x[u] = 0.0;
                    passive[u] = false;
                }
            }
            added = -1;
        }
    };

    settle(-1);
    for (int round = 0; round < 3 * n + 3; ++round) {
        int best = -1;
        double bestGradient = tolerance;
        for (int i = 0; i < n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (passive[u] || excluded[u])
                continue;
            double gradient = h[u];
            for (std::size_t j = 0; j < un; ++j)
                gradient -= a[u * un + j] * x[j];
            if (gradient > bestGradient) {
                bestGradient = gradient;
                best = i;
            }
        }
        if (best < 0)
            break;
        passive[static_cast<std::size_t>(best)] = true;
        settle(best);
    }

    Fit fit;
    double objective = bb_;
    for (std::size_t i = 0; i < un; ++i) {
        objective -= 2.0 * h[i] * x[i];
        for (std::size_t j = 0; j < un; ++j)
            objective += x[i] * a[i * un + j] * x[j];
    }
    fit.objective = std::max(0.0, objective);
    for (std::size_t i = 0; i < un; ++i) {
        if (x[i] > 0.0) {
            fit.set.push_back(set[i]);
            fit.amounts.push_back(x[i] / scale[i]);
        }
    }
    return fit;
}

class Explainer {
public:
    Explainer(const ElementTable& table, const MeasuredSpectrum& spectrum, const ExplainOptions& options,
              const ExplainProgress& progress, ScanExplanation& out)
        : table_(table), spectrum_(spectrum), options_(options), progress_(progress), out_(out)
    {
    }

    void Run();

private:
    bool Report(long long done)
    {
        done_ = std::max(done_, done);
        if (progress_ && !progress_(done_, total_))
            out_.cancelled = true;
        return !out_.cancelled;
    }
    double Noise(int m) const { return floorScaled_ + kRelativeNoise * b_[static_cast<std::size_t>(m)]; }

    bool FindCandidates();
    void FitScan();
    // Adds the ion that lowers the objective most, refitting all, while
    // that is worth an ion; false when cancelled.
    bool Forward(Fit& fit, const std::vector<bool>& allowed, int& steps);
    // Takes out ions the others have made redundant.
    void Prune(Fit& fit);
    // Replaces chosen ions by allowed ones that fit clearly better, or as
    // well and are simpler.
    void Swap(Fit& fit, const std::vector<bool>& allowed);
    // The fit refitted with candidate `add` in and `remove` out (-1: none).
    Fit Try(const Fit& fit, int add, int remove);
    // Picks the best of fits by objective; within kTie, charge 1, then
    // fewer atoms, then the candidate that came first.
    bool Prefer(double objective, int candidate, double bestObjective, int bestCandidate) const;
    // Whether c in place of s is worth the swap: a clearly better fit, or
    // one as good and simpler (charge 1 before charge 2, then fewer atoms).
    bool Replaces(double objective, int c, double current, int s) const;
    bool WithinNoise(const Fit& fit) const;
    void Fill(const Fit& fit, const std::vector<std::vector<int>>& alternatives);

    const ElementTable& table_;
    const MeasuredSpectrum& spectrum_;
    const ExplainOptions& options_;
    const ExplainProgress& progress_;
    ScanExplanation& out_;

    long long done_ = 0;
    long long total_ = 1;
    long long searchSteps_ = 0;
    int maxSpecies_ = 0;
    double scale_ = 1.0;
    double floorScaled_ = 0.0;
    std::array<bool, kPatternBins> fitMasses_{};
    std::array<double, kPatternBins> b_{};
    std::array<double, kPatternBins> weights_{};
    std::vector<Candidate> candidates_;
    std::optional<Problem> problem_;
};

bool Explainer::FindCandidates()
{
    const std::function<bool()> goOn = [this] { return Report(done_); };
    long long step = 0;
    for (int peak : out_.peaks) {
        PeakVisitor visitor(table_, spectrum_, fitMasses_, out_.noiseFloor, peak, options_.candidatesPerPeak, goOn);
        const long long limit = std::max<long long>(1, options_.maxScoredPerPeak);
        visitor.SetLimit(limit);
        CompositionSearch::VisitCompositions(table_, peak, options_.maxAtoms, visitor);
        if (!visitor.Stopped() && !Report(++step))
            return false;
        if (options_.doublyCharged && !visitor.Stopped() && 2 * peak < kPatternBins) {
            visitor.SetCharge(2);
            visitor.SetLimit(limit);
            CompositionSearch::VisitCompositions(table_, 2 * peak, options_.maxAtoms, visitor);
            if (!visitor.Stopped() && !Report(++step))
                return false;
        }
        if (visitor.Stopped())
            return false;
        if (visitor.Visited() > options_.candidatesPerPeak)
            out_.trimmedPeaks.push_back(peak);
        if (visitor.Capped())
            out_.cappedPeaks.push_back(peak);
        for (Candidate& c : visitor.Take())
            candidates_.push_back(std::move(c));
    }
    return true;
}

bool Explainer::Prefer(double objective, int candidate, double bestObjective, int bestCandidate) const
{
    if (bestCandidate < 0)
        return true;
    if (std::abs(objective - bestObjective) > kTie)
        return objective < bestObjective;
    const Candidate& a = candidates_[static_cast<std::size_t>(candidate)];
    const Candidate& b = candidates_[static_cast<std::size_t>(bestCandidate)];
    if (a.ion.charge != b.ion.charge)
        return a.ion.charge < b.ion.charge;
    if (a.atoms != b.atoms)
        return a.atoms < b.atoms;
    return candidate < bestCandidate;
}

bool Explainer::Replaces(double objective, int c, double current, int s) const
{
    if (objective < current - kTie)
        return true;
    if (objective > current + kTie)
        return false;
    const Candidate& a = candidates_[static_cast<std::size_t>(c)];
    const Candidate& b = candidates_[static_cast<std::size_t>(s)];
    return a.ion.charge != b.ion.charge ? a.ion.charge < b.ion.charge : a.atoms < b.atoms;
}

Fit Explainer::Try(const Fit& fit, int add, int remove)
{
    std::vector<int> set;
    std::vector<double> start(candidates_.size(), 0.0);
    for (std::size_t i = 0; i < fit.set.size(); ++i) {
        if (fit.set[i] == remove)
            continue;
        set.push_back(fit.set[i]);
        start[static_cast<std::size_t>(fit.set[i])] = fit.amounts[i];
    }
    if (add >= 0)
        set.insert(std::upper_bound(set.begin(), set.end(), add), add);
    return problem_->Solve(set, start);
}

bool Explainer::WithinNoise(const Fit& fit) const
{
    std::array<double, kPatternBins> residual = b_;
    for (std::size_t i = 0; i < fit.set.size(); ++i) {
        const Candidate& c = candidates_[static_cast<std::size_t>(fit.set[i])];
        for (int m = c.first; m <= c.Last(); ++m)
            residual[static_cast<std::size_t>(m)] -= fit.amounts[i] * c.At(m);
    }
    for (int m = 0; m < kPatternBins; ++m) {
        if (weights_[static_cast<std::size_t>(m)] > 0.0 && std::abs(residual[static_cast<std::size_t>(m)]) > kClear * Noise(m))
            return false;
    }
    return true;
}

bool Explainer::Forward(Fit& fit, const std::vector<bool>& allowed, int& steps)
{
    Problem& problem = *problem_;
    for (; steps < maxSpecies_ && !WithinNoise(fit); ++steps) {
        std::vector<double> gradient(candidates_.size());
        for (int c = 0; c < problem.Size(); ++c)
            gradient[static_cast<std::size_t>(c)] = problem.H(c);
        for (std::size_t i = 0; i < fit.set.size(); ++i) {
            const std::vector<double>& column = problem.Column(fit.set[i]);
            for (int c = 0; c < problem.Size(); ++c)
                gradient[static_cast<std::size_t>(c)] -= column[static_cast<std::size_t>(c)] * fit.amounts[i];
        }
        std::vector<std::pair<double, int>> gains;
        for (int c = 0; c < problem.Size(); ++c) {
            const double g = gradient[static_cast<std::size_t>(c)];
            if (allowed[static_cast<std::size_t>(c)] && g > 0.0 && problem.Diagonal(c) > 0.0 &&
                !std::binary_search(fit.set.begin(), fit.set.end(), c))
                gains.emplace_back(-g * g / problem.Diagonal(c), c);
        }
        const std::size_t screened = std::min<std::size_t>(gains.size(), kScreened);
        std::partial_sort(gains.begin(), gains.begin() + static_cast<std::ptrdiff_t>(screened), gains.end());
        Fit best;
        int bestCandidate = -1;
        for (std::size_t k = 0; k < screened; ++k) {
            Fit tried = Try(fit, gains[k].second, -1);
            if (Prefer(tried.objective, gains[k].second, best.objective, bestCandidate)) {
                best = std::move(tried);
                bestCandidate = gains[k].second;
            }
        }
        if (bestCandidate < 0 || fit.objective - best.objective <= kWorthAnIon)
            break;
        fit = std::move(best);
        if (!Report(searchSteps_ + steps + 1))
            return false;
    }
    return true;
}

void Explainer::Prune(Fit& fit)
{
    while (fit.set.size() > 1) {
        Fit best;
        int worst = -1;
        for (int s : fit.set) {
            Fit tried = Try(fit, -1, s);
            if (worst < 0 || tried.objective < best.objective) {
                best = std::move(tried);
                worst = s;
            }
        }
        if (best.objective - fit.objective > kWorthAnIon)
            break;
        fit = std::move(best);
    }
}

void Explainer::Swap(Fit& fit, const std::vector<bool>& allowed)
{
    Problem& problem = *problem_;
    for (int round = 0; round < kSwapRounds; ++round) {
        bool swapped = false;
        const std::vector<int> chosen = fit.set;
        for (int s : chosen) {
            if (!std::binary_search(fit.set.begin(), fit.set.end(), s))
                continue;
            const std::vector<double>& column = problem.Column(s);
            Fit better;
            int betterCandidate = -1;
            for (int c = 0; c < problem.Size(); ++c) {
                if (!allowed[static_cast<std::size_t>(c)] || !(column[static_cast<std::size_t>(c)] > 0.0) ||
                    std::binary_search(fit.set.begin(), fit.set.end(), c))
                    continue;
                Fit tried = Try(fit, c, s);
                if (!std::binary_search(tried.set.begin(), tried.set.end(), c))
                    continue;
                if (!Replaces(tried.objective, c, fit.objective, s))
                    continue;
                if (Prefer(tried.objective, c, better.objective, betterCandidate)) {
                    better = std::move(tried);
                    betterCandidate = c;
                }
            }
            if (betterCandidate >= 0) {
                fit = std::move(better);
                swapped = true;
            }
        }
        if (!swapped)
            break;
        Prune(fit);
    }
}

void Explainer::FitScan()
{
    problem_.emplace(candidates_, b_, weights_);
    Problem& problem = *problem_;
    Fit fit;
    fit.objective = problem.Baseline();

    // Singly charged ions first; doubly charged ones then explain what is
    // left. Started together, a pair of doubly charged look-alikes can take
    // the place of two simple ions, where no single swap gets back.
    std::vector<bool> allowed(candidates_.size());
    int steps = 0;
    for (int charge : {1, 2}) {
        if (charge == 2 && !options_.doublyCharged)
            break;
        for (std::size_t c = 0; c < candidates_.size(); ++c)
            allowed[c] = candidates_[c].ion.charge <= charge;
        // Forward: add the ion that lowers the objective most, refitting all.
        if (!Forward(fit, allowed, steps)) {
            Fill(fit, {});
            return;
        }
        // Backward: an ion the others have made redundant goes again.
        Prune(fit);
        // Forward selection picks what fits best at its step, before the
        // later ions are in: a chosen ion gives way to one that now fits
        // clearly better, or as well and is simpler.
        Swap(fit, allowed);
    }

    // The alternatives of each chosen ion: every other that shares masses
    // with it and, in its place and refitted, fits within one mass's noise.
    std::vector<std::vector<int>> alternatives(fit.set.size());
    for (std::size_t i = 0; i < fit.set.size(); ++i) {
        const int s = fit.set[i];
        const std::vector<double>& column = problem.Column(s);
        std::vector<std::pair<double, int>> found;
        for (int c = 0; c < problem.Size(); ++c) {
            if (!(column[static_cast<std::size_t>(c)] > 0.0) || std::binary_search(fit.set.begin(), fit.set.end(), c))
                continue;
            const Fit tried = Try(fit, c, s);
            if (std::binary_search(tried.set.begin(), tried.set.end(), c) &&
                tried.objective - fit.objective <= kWorthAnIon)
                found.emplace_back(tried.objective, c);
        }
        // Best fit first, in steps of kTie above the chosen ion's; within a
        // step the simpler first, then search order.
        std::vector<std::tuple<long long, int, long long, int>> order;
        for (const auto& [objective, c] : found) {
            const Candidate& candidate = candidates_[static_cast<std::size_t>(c)];
            order.emplace_back(static_cast<long long>(std::floor(std::max(0.0, objective - fit.objective) / kTie)),
                               candidate.ion.charge, candidate.atoms, c);
        }
        std::sort(order.begin(), order.end());
        for (const auto& o : order)
            alternatives[i].push_back(std::get<3>(o));
        if (!Report(searchSteps_ + maxSpecies_ + static_cast<long long>(i) + 1))
            break;
    }
    Fill(fit, alternatives);
}

void Explainer::Fill(const Fit& fit, const std::vector<std::vector<int>>& alternatives)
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
        const Candidate& candidate = candidates_[static_cast<std::size_t>(c.candidate)];
        return c.amount * candidate.At(candidate.mz);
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
        const Candidate& candidate = candidates_[static_cast<std::size_t>(c.candidate)];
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
            const Candidate& candidate = candidates_[static_cast<std::size_t>(chosen[s].candidate)];
            const double value = chosen[s].amount * candidate.At(m);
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
        const double noise = out_.noiseFloor + kRelativeNoise * ReadIntensity(spectrum_, mass.mass);
        if (isPeak[static_cast<std::size_t>(mass.mass)] && std::abs(mass.residual) > kClear * noise)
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
        if (value > kClear * out_.noiseFloor && value > 0.0)
            out_.peaks.push_back(m);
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

    // The scan in units of its largest intensity, weighted by 1 / noise^2.
    scale_ = largest > 0.0 ? largest : 1.0;
    floorScaled_ = std::max(out_.noiseFloor / scale_, 1e-12);
    for (int m = 0; m < kPatternBins; ++m) {
        const auto u = static_cast<std::size_t>(m);
        b_[u] = fitMasses[u] ? ReadIntensity(spectrum_, m) / scale_ : 0.0;
        weights_[u] = fitMasses[u] ? 1.0 / (Noise(m) * Noise(m)) : 0.0;
    }
    FitScan();
    if (!out_.cancelled)
        Report(total_);
}

}  // namespace

ScanExplanation ExplainScan(const ElementTable& table, const MeasuredSpectrum& spectrum, const ExplainOptions& options,
                            const ExplainProgress& progress)
{
    ScanExplanation explanation;
    Explainer(table, spectrum, options, progress, explanation).Run();
    return explanation;
}

}  // namespace molvane
