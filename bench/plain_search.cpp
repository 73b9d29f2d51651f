#include "plain_search.h"

#include <cstddef>

namespace molvane::bench {

namespace {

struct Element {
    int slot;
    int mass;
};

class PlainRecursion {
public:
    PlainRecursion(const ElementTable& table, bool capped, PlainResults& results)
        : capped_(capped), results_(results)
    {
        for (int slot = 1; slot < table.elementCount; ++slot) {
            const ElementRecord& element = table.Slot(slot);
            if (element.selected && element.NominalMass() > 0)
                elements_.push_back({slot, element.NominalMass()});
        }
    }

    // Adds one atom of element j (j from first on) and recurses with the same
    // j, so each composition is a non-decreasing sequence of slots, found once.
    void Step(int atomsLeft, int massLeft, std::size_t first, Composition& composition)
    {
        ++steps_;
        if (massLeft == 0) {
            Record(composition);
            return;
        }
        if (atomsLeft == 0)
            return;
        for (std::size_t j = first; j < elements_.size() && !stopped_; ++j) {
            const Element element = elements_[j];
            if (element.mass > massLeft)
                continue;
            int& count = composition[static_cast<std::size_t>(element.slot)];
            ++count;
            Step(atomsLeft - 1, massLeft - element.mass, j, composition);
            --count;
        }
    }

    std::uint64_t Steps() const { return steps_; }

private:
    void Record(const Composition& composition)
    {
        if (results_.count < kMaxResults) {
            results_.kept[static_cast<std::size_t>(results_.count)] = composition;
        } else {
            results_.cut = true;
            if (capped_) {
                stopped_ = true;
                return;  // the 1024th is not counted, as in the core
            }
        }
        ++results_.count;
    }

    std::vector<Element> elements_;
    bool capped_;
    bool stopped_ = false;
    std::uint64_t steps_ = 0;  // kept here rather than behind results_ in the hot path
    PlainResults& results_;
};

}  // namespace

PlainResults::PlainResults() : kept(kMaxResults) {}

void PlainSearch(const ElementTable& table, int centralPeak, int maxAtoms, bool capped, PlainResults& results)
{
    results.count = 0;
    results.cut = false;
    results.steps = 0;
    if (centralPeak <= 0 || maxAtoms <= 0)
        return;
    PlainRecursion recursion(table, capped, results);
    Composition composition{};
    recursion.Step(maxAtoms, centralPeak, 0, composition);
    results.steps = recursion.Steps();
}

}  // namespace molvane::bench
