#include "analysis/ranked_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "analysis/isotope_pattern.h"
#include "analysis/spectrum_match.h"

namespace molvane {

namespace {

void CopyPatternRow(const IsotopePattern& from, BinSpan fromSpan, IsotopePattern& to, BinSpan& toSpan)
{
    if (!toSpan.Empty())
        std::fill(to.begin() + toSpan.first, to.begin() + toSpan.last + 1, 0.0);
    if (!fromSpan.Empty())
        std::copy(from.begin() + fromSpan.first, from.begin() + fromSpan.last + 1, to.begin() + fromSpan.first);
    toSpan = fromSpan;
}

// The kept compositions with their patterns. Room for every row is
// reserved, untouched, and rows are filled as they are needed, so a short
// list costs no more than its rows.
struct Pool {
    Pool()
    {
        compositions.reserve(kMaxResults);
        patterns.reserve(kMaxResults);
        spans.reserve(kMaxResults);
    }
    std::vector<Composition> compositions;
    std::vector<IsotopePattern> patterns;
    std::vector<BinSpan> spans;
};

// Scores each composition as the search hands it over and keeps the best in
// a pool, whose worst row sits at the top of a heap.
class RankingVisitor final : public CompositionVisitor {
public:
    RankingVisitor(const ElementTable& table, int centralPeak, const MeasuredSpectrum& spectrum, double noiseFloor,
                   const RankingLimits& limits, Pool& pool)
        : builder_(table),
          peak_(centralPeak),
          spectrum_(spectrum),
          floor_(noiseFloor),
          limits_(limits),
          deadline_(Deadline(limits.timeBudget)),
          pool_(pool)
    {
        scratch_.fill(0.0);
        keys_.reserve(kMaxResults);
        heap_.reserve(kMaxResults);
    }

    using TimePoint = std::chrono::steady_clock::time_point;
    // The end of the budget; TimePoint::max() for none, without overflowing.
    static TimePoint Deadline(std::chrono::steady_clock::duration budget)
    {
        const TimePoint now = std::chrono::steady_clock::now();
        return budget >= TimePoint::max() - now ? TimePoint::max() : now + budget;
    }

    // The worst kept row on top.
    struct HeapOrder {
        const std::vector<RankKey>* keys;
        bool operator()(int a, int b) const
        {
            return (*keys)[static_cast<std::size_t>(a)] < (*keys)[static_cast<std::size_t>(b)];
        }
    };

    bool Visit(const Composition& composition) override
    {
        // The clock is read every 16 compositions; one pattern takes far less than that allows.
        if (scored_ >= limits_.maxScored) {
            cut_ = true;
            return false;
        }
        if (scored_ % 16 == 0) {
            if (deadline_ != TimePoint::max() && std::chrono::steady_clock::now() >= deadline_) {
                cut_ = true;
                outOfTime_ = true;
                return false;
            }
            if (scored_ % 4096 == 0) {
                if (limits_.progress)
                    limits_.progress->store(scored_, std::memory_order_relaxed);
                if (limits_.cancel && limits_.cancel->load(std::memory_order_relaxed)) {
                    cut_ = true;
                    cancelled_ = true;
                    return false;
                }
            }
        }
        scratchSpan_ = builder_.Build(composition, scratch_, scratchSpan_);
        const RankKey key{MatchMisfit(scratch_, scratchSpan_, peak_, spectrum_, floor_), scored_++};

        int row = 0;
        if (static_cast<int>(keys_.size()) < kMaxResults) {
            row = static_cast<int>(keys_.size());
            keys_.push_back(key);
            heap_.push_back(row);
            std::push_heap(heap_.begin(), heap_.end(), HeapOrder{&keys_});
        } else {
            if (!(key < keys_[static_cast<std::size_t>(heap_.front())]))
                return true;
            std::pop_heap(heap_.begin(), heap_.end(), HeapOrder{&keys_});
            row = heap_.back();
            keys_[static_cast<std::size_t>(row)] = key;
            std::push_heap(heap_.begin(), heap_.end(), HeapOrder{&keys_});
        }
        const auto r = static_cast<std::size_t>(row);
        if (r == pool_.compositions.size()) {
            pool_.compositions.emplace_back();
            pool_.patterns.emplace_back().fill(0.0);
            pool_.spans.emplace_back();
        }
        pool_.compositions[r] = composition;
        CopyPatternRow(scratch_, scratchSpan_, pool_.patterns[r], pool_.spans[r]);
        return true;
    }

    const std::vector<RankKey>& Keys() const { return keys_; }
    long long Scored() const { return scored_; }
    bool Cut() const { return cut_; }
    bool OutOfTime() const { return outOfTime_; }
    bool Cancelled() const { return cancelled_; }

private:
    PatternBuilder builder_;
    int peak_;
    const MeasuredSpectrum& spectrum_;
    double floor_;
    const RankingLimits& limits_;
    std::chrono::steady_clock::time_point deadline_;
    Pool& pool_;
    IsotopePattern scratch_;
    BinSpan scratchSpan_;
    std::vector<RankKey> keys_;  // by pool row
    std::vector<int> heap_;      // pool rows
    long long scored_ = 0;
    bool cut_ = false;
    bool outOfTime_ = false;
    bool cancelled_ = false;
};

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
    Pool pool;
    RankingVisitor visitor(table, centralPeak, spectrum, noiseFloor, limits, pool);
    const SearchStatus status = CompositionSearch::VisitCompositions(table, centralPeak, maxAtoms, visitor);

    // The kept rows go into the store in search order.
    const std::vector<RankKey>& keys = visitor.Keys();
    std::vector<int> bySearch(keys.size());
    std::iota(bySearch.begin(), bySearch.end(), 0);
    std::sort(bySearch.begin(), bySearch.end(), [&keys](int a, int b) {
        return keys[static_cast<std::size_t>(a)].searchIndex < keys[static_cast<std::size_t>(b)].searchIndex;
    });
    for (std::size_t row = 0; row < bySearch.size(); ++row) {
        const auto from = static_cast<std::size_t>(bySearch[row]);
        store.compositions[row] = pool.compositions[from];
        CopyPatternRow(pool.patterns[from], pool.spans[from], store.patterns[row], store.patternSpans[row]);
        ranking.misfits.push_back(keys[from].misfit);
        ranking.searchIndex.push_back(keys[from].searchIndex);
    }
    store.resultCount = static_cast<int>(bySearch.size());

    ranking.rankOrder.resize(bySearch.size());
    std::iota(ranking.rankOrder.begin(), ranking.rankOrder.end(), 0);
    std::stable_sort(ranking.rankOrder.begin(), ranking.rankOrder.end(), [&ranking](int a, int b) {
        const auto i = static_cast<std::size_t>(a);
        const auto j = static_cast<std::size_t>(b);
        return RankKey{ranking.misfits[i], ranking.searchIndex[i]} < RankKey{ranking.misfits[j], ranking.searchIndex[j]};
    });

    ranking.scored = visitor.Scored();
    ranking.complete = !visitor.Cut();
    ranking.outOfTime = visitor.OutOfTime();
    ranking.cancelled = visitor.Cancelled();
    if (limits.progress)
        limits.progress->store(ranking.scored, std::memory_order_relaxed);
    if (ranking.complete)
        ranking.existing = static_cast<std::uint64_t>(ranking.scored);
    else
        ranking.existing = CountCompositions(table, centralPeak, maxAtoms);
    store.resultsCut = ranking.scored > store.resultCount || !ranking.complete;
    return status;
}

}  // namespace molvane
