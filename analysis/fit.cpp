#include "analysis/fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "analysis/work_control.h"

namespace molvane {

namespace {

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

}  // namespace

FitProblem::FitProblem(const std::vector<FitColumn>& columns, const FitRows& rows)
    : columns_(columns), rows_(rows), gram_(columns.size())
{
    const std::vector<double>& b = rows_.measured;
    w_.resize(b.size());
    for (std::size_t m = 0; m < b.size(); ++m) {
        w_[m] = 1.0 / (rows_.noise[m] * rows_.noise[m]);
        bb_ += w_[m] * b[m] * b[m];
    }
    h_.reserve(columns_.size());
    diagonal_.reserve(columns_.size());
    for (const FitColumn& c : columns_) {
        double h = 0.0;
        double d = 0.0;
        for (int m = c.first; m <= c.Last(); ++m) {
            const double v = c.At(m);
            h += w_[static_cast<std::size_t>(m)] * v * b[static_cast<std::size_t>(m)];
            d += w_[static_cast<std::size_t>(m)] * v * v;
        }
        h_.push_back(h);
        diagonal_.push_back(d);
    }
}

const std::vector<double>& FitProblem::Column(int j)
{
    std::vector<double>& column = gram_[static_cast<std::size_t>(j)];
    if (column.empty()) {
        column.resize(columns_.size());
        for (int i = 0; i < Size(); ++i)
            column[static_cast<std::size_t>(i)] = i == j ? Diagonal(i) : Product(i, j);
    }
    return column;
}

double FitProblem::G(int i, int j)
{
    if (i == j)
        return Diagonal(i);
    if (!gram_[static_cast<std::size_t>(j)].empty())
        return gram_[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
    return Column(i)[static_cast<std::size_t>(j)];
}

double FitProblem::Product(int i, int j) const
{
    const FitColumn& a = columns_[static_cast<std::size_t>(i)];
    const FitColumn& c = columns_[static_cast<std::size_t>(j)];
    double sum = 0.0;
    for (int m = std::max(a.first, c.first); m <= std::min(a.Last(), c.Last()); ++m)
        sum += w_[static_cast<std::size_t>(m)] * a.At(m) * c.At(m);
    return sum;
}

FitResult FitProblem::Solve(const std::vector<int>& set, const std::vector<double>& start)
{
    const int n = static_cast<int>(set.size());
    const auto un = static_cast<std::size_t>(n);
    // Scaled to a unit diagonal, so that tolerances mean the same for faint and strong columns.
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
        const double s = start.empty() ? 0.0 : start[static_cast<std::size_t>(set[i])];
        if (s > 0.0 && Diagonal(set[i]) > 0.0) {
            x[i] = s * scale[i];
            passive[i] = true;
        }
        if (!(Diagonal(set[i]) > 0.0))
            excluded[i] = true;  // nothing of it is on a weighted row
    }
    double hMax = 0.0;
    for (double v : h)
        hMax = std::max(hMax, std::abs(v));
    const double tolerance = 1e-10 * (1.0 + hMax);

    // Moves x to the least-squares solution on the passive set, stepping
    // back to the boundary and dropping columns that would turn negative.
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

    FitResult fit;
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

StepwiseFit::StepwiseFit(FitProblem& problem, SimplerColumn simpler, const StepwiseOptions& options, WorkControl* work,
                         long long doneBefore)
    : problem_(problem), simpler_(std::move(simpler)), options_(options), work_(work), doneBefore_(doneBefore)
{
}

bool StepwiseFit::Report(long long done)
{
    if (work_ != nullptr) {
        work_->SetDone(doneBefore_ + done);
        stopped_ = stopped_ || work_->StopRequested();
    }
    return !stopped_;
}

FitResult StepwiseFit::Empty() const
{
    FitResult fit;
    fit.objective = problem_.Baseline();
    return fit;
}

FitResult StepwiseFit::Try(const FitResult& fit, int add, int remove)
{
    std::vector<int> set;
    std::vector<double> start(static_cast<std::size_t>(problem_.Size()), 0.0);
    for (std::size_t i = 0; i < fit.set.size(); ++i) {
        if (fit.set[i] == remove)
            continue;
        set.push_back(fit.set[i]);
        start[static_cast<std::size_t>(fit.set[i])] = fit.amounts[i];
    }
    if (add >= 0)
        set.insert(std::upper_bound(set.begin(), set.end(), add), add);
    return problem_.Solve(set, start);
}

bool StepwiseFit::Prefer(double objective, int column, double bestObjective, int bestColumn) const
{
    if (bestColumn < 0)
        return true;
    if (std::abs(objective - bestObjective) > options_.tie)
        return objective < bestObjective;
    if (simpler_(column, bestColumn))
        return true;
    if (simpler_(bestColumn, column))
        return false;
    return column < bestColumn;
}

bool StepwiseFit::Replaces(double objective, int c, double current, int s) const
{
    if (objective < current - options_.tie)
        return true;
    if (objective > current + options_.tie)
        return false;
    return simpler_(c, s);
}

bool StepwiseFit::WithinNoise(const FitResult& fit) const
{
    const std::vector<FitColumn>& columns = problem_.Columns();
    const FitRows& rows = problem_.Rows();
    std::vector<double> residual = rows.measured;
    std::vector<double> spread;  // the variance of the fitted columns, where they are unsure
    for (std::size_t i = 0; i < fit.set.size(); ++i) {
        const FitColumn& c = columns[static_cast<std::size_t>(fit.set[i])];
        for (int m = c.first; m <= c.Last(); ++m)
            residual[static_cast<std::size_t>(m)] -= fit.amounts[i] * c.At(m);
        if (c.uncertainty.empty())
            continue;
        spread.resize(residual.size(), 0.0);
        for (int m = c.first; m <= c.Last(); ++m) {
            const double u = fit.amounts[i] * c.UncertaintyAt(m);
            spread[static_cast<std::size_t>(m)] += u * u;
        }
    }
    for (std::size_t m = 0; m < residual.size(); ++m) {
        if (!(problem_.Weight(static_cast<int>(m)) > 0.0))
            continue;
        double noise = rows.noise[m];
        // Independent errors: the row's noise and the columns' add in quadrature.
        if (!spread.empty() && spread[m] > 0.0)
            noise = std::sqrt(noise * noise + spread[m]);
        if (std::abs(residual[m]) > options_.clear * noise)
            return false;
    }
    return true;
}

bool StepwiseFit::Forward(FitResult& fit, const std::vector<bool>& allowed)
{
    FitProblem& problem = problem_;
    const double worthAColumn = options_.clear * options_.clear;
    for (; added_ < options_.maxColumns && !WithinNoise(fit); ++added_) {
        std::vector<double> gradient(static_cast<std::size_t>(problem.Size()));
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
        const std::size_t screened = std::min<std::size_t>(gains.size(), static_cast<std::size_t>(options_.screened));
        std::partial_sort(gains.begin(), gains.begin() + static_cast<std::ptrdiff_t>(screened), gains.end());
        FitResult best;
        int bestColumn = -1;
        for (std::size_t k = 0; k < screened; ++k) {
            FitResult tried = Try(fit, gains[k].second, -1);
            if (Prefer(tried.objective, gains[k].second, best.objective, bestColumn)) {
                best = std::move(tried);
                bestColumn = gains[k].second;
            }
        }
        if (bestColumn < 0 || fit.objective - best.objective <= worthAColumn)
            break;
        fit = std::move(best);
        if (!Report(added_ + 1))
            return false;
    }
    return true;
}

void StepwiseFit::Prune(FitResult& fit)
{
    const double worthAColumn = options_.clear * options_.clear;
    while (fit.set.size() > 1) {
        FitResult best;
        int worst = -1;
        for (int s : fit.set) {
            FitResult tried = Try(fit, -1, s);
            if (worst < 0 || tried.objective < best.objective) {
                best = std::move(tried);
                worst = s;
            }
        }
        if (best.objective - fit.objective > worthAColumn)
            break;
        fit = std::move(best);
    }
}

void StepwiseFit::Swap(FitResult& fit, const std::vector<bool>& allowed)
{
    FitProblem& problem = problem_;
    for (int round = 0; round < options_.swapRounds; ++round) {
        bool swapped = false;
        const std::vector<int> chosen = fit.set;
        for (int s : chosen) {
            if (!std::binary_search(fit.set.begin(), fit.set.end(), s))
                continue;
            const std::vector<double>& column = problem.Column(s);
            FitResult better;
            int betterColumn = -1;
            for (int c = 0; c < problem.Size(); ++c) {
                if (!allowed[static_cast<std::size_t>(c)] || !(column[static_cast<std::size_t>(c)] > 0.0) ||
                    std::binary_search(fit.set.begin(), fit.set.end(), c))
                    continue;
                FitResult tried = Try(fit, c, s);
                if (!std::binary_search(tried.set.begin(), tried.set.end(), c))
                    continue;
                if (!Replaces(tried.objective, c, fit.objective, s))
                    continue;
                if (Prefer(tried.objective, c, better.objective, betterColumn)) {
                    better = std::move(tried);
                    betterColumn = c;
                }
            }
            if (betterColumn >= 0) {
                fit = std::move(better);
                swapped = true;
            }
        }
        if (!swapped)
            break;
        Prune(fit);
    }
}

std::vector<std::vector<int>> StepwiseFit::Alternatives(const FitResult& fit)
{
    FitProblem& problem = problem_;
    const double worthAColumn = options_.clear * options_.clear;
    std::vector<std::vector<int>> alternatives(fit.set.size());
    for (std::size_t i = 0; i < fit.set.size(); ++i) {
        const int s = fit.set[i];
        const std::vector<double>& column = problem.Column(s);
        struct Found {
            long long step;  // of tie above the chosen column's objective
            int column;
        };
        std::vector<Found> found;
        for (int c = 0; c < problem.Size(); ++c) {
            if (!(column[static_cast<std::size_t>(c)] > 0.0) || std::binary_search(fit.set.begin(), fit.set.end(), c))
                continue;
            const FitResult tried = Try(fit, c, s);
            if (std::binary_search(tried.set.begin(), tried.set.end(), c) &&
                tried.objective - fit.objective <= worthAColumn)
                found.push_back(
                    {static_cast<long long>(std::floor(std::max(0.0, tried.objective - fit.objective) / options_.tie)), c});
        }
        std::sort(found.begin(), found.end(), [this](const Found& a, const Found& b) {
            if (a.step != b.step)
                return a.step < b.step;
            if (simpler_(a.column, b.column))
                return true;
            if (simpler_(b.column, a.column))
                return false;
            return a.column < b.column;
        });
        for (const Found& f : found)
            alternatives[i].push_back(f.column);
        if (!Report(options_.maxColumns + static_cast<long long>(i) + 1))
            break;
    }
    return alternatives;
}

}  // namespace molvane
