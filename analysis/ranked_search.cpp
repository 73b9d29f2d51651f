#include "analysis/ranked_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <system_error>
#include <thread>

#include "analysis/isotope_pattern.h"
#include "analysis/spectrum_match.h"

namespace molvane {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// The end of the budget; TimePoint::max() for none, without overflowing.
TimePoint Deadline(std::chrono::steady_clock::duration budget)
{
    const TimePoint now = std::chrono::steady_clock::now();
    return budget >= TimePoint::max() - now ? TimePoint::max() : now + budget;
}

// Below this many compositions a second thread costs more than it saves.
constexpr std::uint64_t kParallelFrom = 50'000;

// What the threads of one ranking share.
struct Shared {
    const SearchSpace& space;
    const ElementTable& table;
    int peak;
    const MeasuredSpectrum& spectrum;
    double floor;
    const RankingLimits& limits;
    TimePoint deadline;
    // The parts of the search in search order, with the place of each one's
    // first composition in search order and its size. One part (the whole
    // search) when nothing was counted.
    std::vector<SearchNode> parts{};
    std::vector<std::uint64_t> starts{};
    std::vector<std::uint64_t> sizes{};  // empty when nothing was counted
    std::atomic<std::size_t> nextPart{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> outOfTime{false};
    std::atomic<bool> cancelled{false};
};

// A kept composition when the threads' best are merged.
struct Kept {
    RankKey key;
    int worker;
    int row;  // in the worker's pool
};

// The least window sum whose misfit, sqrt(sum) / measuredPeak as
// MatchMisfit takes it, is at least worst: a composition whose lower bound
// reaches it cannot beat the worst kept. Infinity when no such sum is found
// near the estimate, which skips nothing that could rank.
double SumThreshold(double worst, double measuredPeak)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double root = worst * measuredPeak;
    double sum = root * root;
    for (int step = 0; step < 64 && sum < kInfinity; ++step) {
        if (std::sqrt(sum) / measuredPeak >= worst)
            return sum;
        sum = std::nextafter(sum, kInfinity);
    }
    return kInfinity;
}

// Scores the parts of the search it takes, in search order, and keeps the
// best 1023 of them, the worst on top of a heap.
class Worker final : public BlockVisitor {
public:
    explicit Worker(Shared& shared)
        : shared_(shared),
          builder_(shared.table),
          measuredPeak_(shared.spectrum.At(shared.peak)),
          floor_(std::max(0.0, shared.floor)),
          first_(std::max(0, shared.peak - kMatchNeighbours)),
          last_(std::min(kPatternBins - 1, shared.peak + kMatchNeighbours)),
          neighbour_(shared.peak + 1 < kPatternBins ? shared.peak + 1 : shared.peak - 1),
          pairFirst_(std::min(shared.peak, neighbour_))
    {
        scratch_.fill(0.0);
        for (int m = first_; m <= last_; ++m)
            measured_[static_cast<std::size_t>(m - first_)] = std::max(floor_, shared.spectrum.At(m));
    }

    // Takes parts until none is left or scoring stops.
    void Run()
    {
        for (;;) {
            const std::size_t part = shared_.nextPart.fetch_add(1, std::memory_order_relaxed);
            if (part >= shared_.parts.size() || shared_.stop.load(std::memory_order_relaxed))
                break;
            // Counts saturate; a start past the largest long long is past any limit.
            constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
            const long long start = static_cast<long long>(std::min(shared_.starts[part], kLargest));
            // Parts come in search order: every later one lies beyond the limit
            // too. A part of unknown size is walked all the same, so that its
            // first composition tells whether the limit cut anything.
            if (start >= shared_.limits.maxScored && !shared_.sizes.empty())
                break;
            partStart_ = start;
            partScored_ = 0;
            partLimit_ = shared_.limits.maxScored - start;
            if (!shared_.space.Walk(shared_.parts[part], *this))
                break;
        }
        Report();
    }

    bool Visit(const Composition& composition, const AtomBlock* blocks, int blockCount) override
    {
        if (partScored_ >= partLimit_) {
            limitReached_ = true;
            return false;
        }
        // The clock is read every 16 compositions; one takes far less than that allows.
        if (scored_ % 16 == 0 && !GoOn())
            return false;
        const RankKey key{0.0, partStart_ + partScored_};
        ++partScored_;
        ++scored_;

        const double* bins = nullptr;
        BinSpan span;
        if (keptCount_ < kMaxResults) {
            span = builder_.BuildBlocks(blocks, blockCount, bins);
        } else {
            // The peak and one neighbour first: one term of the sum is
            // already a lower bound of it, and mostly enough.
            std::array<double, 2> pair{};
            builder_.WindowBins(blocks, blockCount, pairFirst_, pairFirst_ + 1, pair.data());
            const double patternPeak = pair[static_cast<std::size_t>(shared_.peak - pairFirst_)];
            // Unscored (NaN) comes after every scored one and after the kept, which came first.
            if (!(patternPeak > 0.0)) {
                ++skipped_;
                return true;
            }
            if (boundOn_) {
                const double predicted =
                    std::max(floor_, pair[static_cast<std::size_t>(neighbour_ - pairFirst_)] * (measuredPeak_ / patternPeak));
                const double difference = measured_[static_cast<std::size_t>(neighbour_ - first_)] - predicted;
                if (difference * difference >= threshold_) {
                    ++skipped_;
                    return true;
                }
                builder_.MoreWindowBins(first_, last_, window_.data());
                if (Bound(patternPeak) >= threshold_) {
                    ++skipped_;
                    return true;
                }
            }
            span = builder_.Finish(bins);
        }
        if (!scratchSpan_.Empty())
            std::fill(scratch_.begin() + scratchSpan_.first, scratch_.begin() + scratchSpan_.last + 1, 0.0);
        if (!span.Empty())
            std::copy(bins, bins + (span.last - span.first + 1), scratch_.begin() + span.first);
        scratchSpan_ = span;
        const RankKey scoredKey{MatchMisfit(scratch_, span, shared_.peak, shared_.spectrum, shared_.floor),
                                key.searchIndex};
        Keep(scoredKey, composition);
        return true;
    }

    const std::vector<RankKey>& Keys() const { return keys_; }
    const Composition& KeptComposition(int row) const { return pool_[static_cast<std::size_t>(row)]; }
    int KeptCount() const { return keptCount_; }
    long long Scored() const { return scored_; }
    long long Skipped() const { return skipped_; }
    bool LimitReached() const { return limitReached_; }

private:
    // The part of the window sum that the neighbours of the peak add, term
    // for term as MatchMisfit adds it.
    double Bound(double patternPeak) const
    {
        const double scale = measuredPeak_ / patternPeak;
        double sum = 0.0;
        for (int m = first_; m <= last_; ++m) {
            if (m == shared_.peak)
                continue;
            const auto i = static_cast<std::size_t>(m - first_);
            const double predicted = std::max(floor_, window_[i] * scale);
            const double difference = measured_[i] - predicted;
            sum += difference * difference;
        }
        return sum;
    }

    bool GoOn()
    {
        if (shared_.stop.load(std::memory_order_relaxed))
            return false;
        if (shared_.deadline != TimePoint::max() && std::chrono::steady_clock::now() >= shared_.deadline) {
            shared_.outOfTime.store(true, std::memory_order_relaxed);
            shared_.stop.store(true, std::memory_order_relaxed);
            return false;
        }
        if (scored_ % 4096 == 0) {
            Report();
            if (shared_.limits.cancel && shared_.limits.cancel->load(std::memory_order_relaxed)) {
                shared_.cancelled.store(true, std::memory_order_relaxed);
                shared_.stop.store(true, std::memory_order_relaxed);
                return false;
            }
        }
        return true;
    }

    // Adds what was scored since the last report to the progress.
    void Report()
    {
        if (shared_.limits.progress && scored_ > reported_)
            shared_.limits.progress->fetch_add(scored_ - reported_, std::memory_order_relaxed);
        reported_ = scored_;
    }

    // The worst kept on top.
    struct HeapOrder {
        const std::vector<RankKey>* keys;
        bool operator()(int a, int b) const
        {
            return (*keys)[static_cast<std::size_t>(a)] < (*keys)[static_cast<std::size_t>(b)];
        }
    };

    void Keep(const RankKey& key, const Composition& composition)
    {
        if (keptCount_ < kMaxResults) {
            keys_.push_back(key);
            pool_.push_back(composition);
            heap_.push_back(keptCount_++);
            std::push_heap(heap_.begin(), heap_.end(), HeapOrder{&keys_});
        } else {
            if (!(key < keys_[static_cast<std::size_t>(heap_.front())]))
                return;
            std::pop_heap(heap_.begin(), heap_.end(), HeapOrder{&keys_});
            const auto row = static_cast<std::size_t>(heap_.back());
            keys_[row] = key;
            pool_[row] = composition;
            std::push_heap(heap_.begin(), heap_.end(), HeapOrder{&keys_});
        }
        if (keptCount_ == kMaxResults) {
            const double worst = keys_[static_cast<std::size_t>(heap_.front())].misfit;
            // Anything scored beats an unscored worst: no bound then.
            boundOn_ = !std::isnan(worst) && std::isfinite(measuredPeak_);
            if (boundOn_)
                threshold_ = SumThreshold(worst, measuredPeak_);
        }
    }

    Shared& shared_;
    PatternBuilder builder_;
    double measuredPeak_;
    double floor_;
    int first_;  // the masses every window holds
    int last_;
    int neighbour_;   // the neighbour of the peak judged first
    int pairFirst_;   // the lighter of the peak and that neighbour
    std::array<double, PatternBuilder::kMaxWindow> measured_{};  // raised to the floor
    std::array<double, PatternBuilder::kMaxWindow> window_{};
    IsotopePattern scratch_;
    BinSpan scratchSpan_;
    std::vector<RankKey> keys_;     // by pool row
    std::vector<Composition> pool_;  // the kept compositions
    std::vector<int> heap_;
    int keptCount_ = 0;
    bool boundOn_ = false;
    double threshold_ = std::numeric_limits<double>::infinity();
    long long partStart_ = 0;
    long long partScored_ = 0;
    long long partLimit_ = 0;
    long long scored_ = 0;
    long long reported_ = 0;
    long long skipped_ = 0;
    bool limitReached_ = false;
};

int ThreadCount(const RankingLimits& limits)
{
    // More threads than parts to share would only wait.
    constexpr int kMostThreads = 64;
    if (limits.threads > 0)
        return std::min(limits.threads, kMostThreads);
    // Asking the system costs a file read each time: once is enough.
    static const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return processors;
}

// Cuts the search into parts small enough to share between threads, and
// counts each one's compositions; false when counting is too costly, and
// then the search stays one part.
bool CutIntoParts(Shared& shared, int threads)
{
    std::vector<SearchNode> parts{*shared.space.Root()};
    std::optional<std::vector<std::uint64_t>> sizes = shared.space.Count(parts);
    if (!sizes)
        return false;
    const std::uint64_t total = sizes->front();
    if (total < kParallelFrom)
        return false;
    const auto scored = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(shared.limits.maxScored));
    // Parts of about a 32nd of a thread's share: the last ones taken keep
    // every thread busy to the end.
    const std::uint64_t largest = std::max<std::uint64_t>(scored / (static_cast<std::uint64_t>(threads) * 32), 16384);
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<SearchNode> finer;
        bool split = false;
        std::uint64_t start = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::size_t before = finer.size();
            // Parts past the compositions to score are never walked.
            if ((*sizes)[i] > largest && start < scored)
                shared.space.Split(parts[i], finer);
            if (finer.size() == before)
                finer.push_back(parts[i]);
            else
                split = true;
            start += (*sizes)[i];
        }
        if (!split)
            break;
        std::optional<std::vector<std::uint64_t>> finerSizes = shared.space.Count(finer);
        if (!finerSizes)
            break;
        parts = std::move(finer);
        sizes = std::move(finerSizes);
    }
    shared.parts = std::move(parts);
    shared.sizes = std::move(*sizes);
    shared.starts.resize(shared.sizes.size());
    std::uint64_t start = 0;
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < shared.sizes.size(); ++i) {
        shared.starts[i] = start;
        start = start > kMost - shared.sizes[i] ? kMost : start + shared.sizes[i];
    }
    return true;
}

}  // namespace

void Ranking::Clear()
{
    active = false;
    noiseFloor = 0.0;
    misfits.clear();
    searchIndex.clear();
    rankOrder.clear();
    scored = 0;
    complete = true;
    outOfTime = false;
    cancelled = false;
    boundSkipped = 0;
    existing.reset();
}

SearchStatus RankCompositions(const ElementTable& table, int centralPeak, int maxAtoms,
                              const MeasuredSpectrum& spectrum, double noiseFloor, const RankingLimits& limits,
                              ResultStore& store, Ranking& ranking)
{
    ranking.Clear();
    store.resultCount = 0;
    store.resultsCut = false;
    if (centralPeak > kMaxCentralPeak)
        return SearchStatus::PeakTooLarge;

    ranking.active = true;
    ranking.noiseFloor = noiseFloor;
    if (!(centralPeak >= 0 && centralPeak < kPatternBins && spectrum.At(centralPeak) > 0.0)) {
        // Nothing measured at the peak: no composition can be scored, so
        // the list is the plain one, in search order.
        const SearchStatus status = CompositionSearch::SearchCompositions(table, centralPeak, maxAtoms, store);
        ComputeAllPatterns(table, store);
        for (int row = 0; row < store.resultCount; ++row) {
            ranking.misfits.push_back(std::numeric_limits<double>::quiet_NaN());
            ranking.searchIndex.push_back(row);
            ranking.rankOrder.push_back(row);
        }
        ranking.complete = false;
        ranking.existing = store.resultsCut ? CountCompositions(table, centralPeak, maxAtoms)
                                            : std::optional<std::uint64_t>(store.resultCount);
        return status;
    }

    SearchSpace space(table, centralPeak, maxAtoms);
    space.PrepareLastTwoAtoms();
    Shared shared{space, table, centralPeak, spectrum, noiseFloor, limits, Deadline(limits.timeBudget)};
    if (limits.progress)
        limits.progress->store(0, std::memory_order_relaxed);
    std::vector<Worker> workers;
    bool cut = false;
    if (space.Root()) {
        const int threads = ThreadCount(limits);
        if (threads <= 1 || !CutIntoParts(shared, threads)) {
            shared.parts = {*space.Root()};
            shared.starts = {0};
        }
        const int used = shared.sizes.empty() ? 1 : threads;
        workers.reserve(static_cast<std::size_t>(used));
        for (int w = 0; w < used; ++w)
            workers.emplace_back(shared);
        {
            std::vector<std::jthread> helpers;
            for (int w = 1; w < used; ++w) {
                try {
                    helpers.emplace_back([&workers, w] { workers[static_cast<std::size_t>(w)].Run(); });
                } catch (const std::system_error&) {
                    break;  // the threads that run take every part between them
                }
            }
            workers.front().Run();
        }
        if (shared.sizes.empty()) {
            cut = workers.front().LimitReached();
        } else {
            constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
            const std::uint64_t last = shared.starts.back();
            const std::uint64_t total = last > kMost - shared.sizes.back() ? kMost : last + shared.sizes.back();
            cut = total > static_cast<std::uint64_t>(limits.maxScored);
        }
    }

    // The best of every thread's best, then in search order for the store.
    std::vector<Kept> all;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        ranking.scored += workers[w].Scored();
        ranking.boundSkipped += workers[w].Skipped();
        const std::vector<RankKey>& keys = workers[w].Keys();
        for (std::size_t row = 0; row < keys.size(); ++row)
            all.push_back({keys[row], static_cast<int>(w), static_cast<int>(row)});
    }
    if (all.size() > static_cast<std::size_t>(kMaxResults)) {
        std::nth_element(all.begin(), all.begin() + kMaxResults, all.end(),
                         [](const Kept& a, const Kept& b) { return a.key < b.key; });
        all.resize(static_cast<std::size_t>(kMaxResults));
    }
    std::sort(all.begin(), all.end(),
              [](const Kept& a, const Kept& b) { return a.key.searchIndex < b.key.searchIndex; });
    for (std::size_t row = 0; row < all.size(); ++row) {
        store.SetComposition(static_cast<int>(row),
                             workers[static_cast<std::size_t>(all[row].worker)].KeptComposition(all[row].row));
        ranking.misfits.push_back(all[row].key.misfit);
        ranking.searchIndex.push_back(all[row].key.searchIndex);
    }
    store.resultCount = static_cast<int>(all.size());
    // The same doubles the scoring built, sharing the work of common prefixes.
    ComputeAllPatterns(table, store);

    ranking.rankOrder.resize(all.size());
    std::iota(ranking.rankOrder.begin(), ranking.rankOrder.end(), 0);
    std::stable_sort(ranking.rankOrder.begin(), ranking.rankOrder.end(), [&ranking](int a, int b) {
        const auto i = static_cast<std::size_t>(a);
        const auto j = static_cast<std::size_t>(b);
        return RankKey{ranking.misfits[i], ranking.searchIndex[i]} < RankKey{ranking.misfits[j], ranking.searchIndex[j]};
    });

    ranking.outOfTime = shared.outOfTime.load();
    ranking.cancelled = shared.cancelled.load();
    ranking.complete = !cut && !ranking.outOfTime && !ranking.cancelled;
    if (limits.progress)
        limits.progress->store(ranking.scored, std::memory_order_relaxed);
    if (ranking.complete)
        ranking.existing = static_cast<std::uint64_t>(ranking.scored);
    else
        ranking.existing = CountCompositions(table, centralPeak, maxAtoms);
    store.resultsCut = ranking.scored > store.resultCount || !ranking.complete;
    return SearchStatus::Done;
}

}  // namespace molvane
