#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <stop_token>

namespace molvane {

// What a piece of long work (a ranking, an explanation) shares with whoever
// watches it from another thread: a request to stop, and how far the work
// has come. The work polls StopRequested() and says how far it is; the
// watcher reads Done() and Total() and asks the stop through the token's
// source (a std::jthread's request_stop(), or a std::stop_source of its own).
// A default WorkControl is never asked to stop.
class WorkControl {
public:
    WorkControl() = default;
    explicit WorkControl(std::stop_token stop) : stop_(std::move(stop)) {}
    WorkControl(const WorkControl&) = delete;
    WorkControl& operator=(const WorkControl&) = delete;

    // The token the work obeys from now on. Set on the work's own thread
    // before it starts: the watcher only ever asks through the source.
    void Obey(std::stop_token stop) { stop_ = std::move(stop); }
    bool StopRequested() const noexcept { return stop_.stop_requested(); }

    // How much there is to do, in the work's own steps, once known.
    void SetTotal(std::uint64_t total) noexcept { total_.store(total, std::memory_order_relaxed); }
    // How much is done; the work's threads may report their shares with AddDone.
    void SetDone(long long done) noexcept { done_.store(done, std::memory_order_relaxed); }
    void AddDone(long long count) noexcept { done_.fetch_add(count, std::memory_order_relaxed); }

    long long Done() const noexcept { return done_.load(std::memory_order_relaxed); }
    // Nothing while the total is unknown.
    std::optional<std::uint64_t> Total() const noexcept
    {
        const std::uint64_t total = total_.load(std::memory_order_relaxed);
        return total == kUnknown ? std::nullopt : std::optional<std::uint64_t>(total);
    }

private:
    static constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

    std::stop_token stop_;
    std::atomic<long long> done_{0};
    std::atomic<std::uint64_t> total_{kUnknown};
};

}  // namespace molvane
