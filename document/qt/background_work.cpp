#include "document/qt/background_work.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace molvane {

namespace {

constexpr int kShowProgressAfterMs = 50;  // shorter work shows no progress at all
constexpr int kProgressEveryMs = 100;

}  // namespace

struct BackgroundWork::Piece {
    long long id = 0;
    bool ranking = false;
    Task task;
    Finish finish;
    // Written by the task on its thread, read here; asked to stop only
    // through the thread's stop source.
    WorkControl control;
    std::atomic<bool> finished{false};
    std::jthread thread;  // joined on the window's thread, before the piece goes
};

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent)
{
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, [this] {
        shown_ = true;
        progressTimer_.start(kProgressEveryMs);
        Q_EMIT changed();
    });
    connect(&progressTimer_, &QTimer::timeout, this, &BackgroundWork::changed);
}

BackgroundWork::~BackgroundWork()
{
    for (const std::shared_ptr<Piece>& piece : pieces_)
        piece->thread.request_stop();
    for (const std::shared_ptr<Piece>& piece : pieces_) {
        if (piece->thread.joinable())
            piece->thread.join();
    }
}

void BackgroundWork::Start(Task task, Finish finish, bool ranking)
{
    Drop();
    auto piece = std::make_shared<Piece>();
    piece->id = ++lastId_;
    piece->ranking = ranking;
    piece->task = std::move(task);
    piece->finish = std::move(finish);
    // The thread holds the piece by a plain pointer: pieces_ keeps it alive
    // until the thread is joined, on this thread.
    Piece* const running = piece.get();
    const long long id = piece->id;
    current_ = piece;
    pieces_.push_back(piece);
    piece->thread = std::jthread([this, running, id](std::stop_token stop) {
        running->control.Obey(std::move(stop));
        running->task(running->control);
        running->finished.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, [this, id] { Finished(id); }, Qt::QueuedConnection);
    });
    shown_ = false;
    showTimer_.start(kShowProgressAfterMs);
    Q_EMIT changed();
}

void BackgroundWork::Cancel()
{
    if (current_)
        current_->thread.request_stop();
}

void BackgroundWork::Drop()
{
    if (!current_)
        return;
    current_->thread.request_stop();
    current_.reset();
    showTimer_.stop();
    progressTimer_.stop();
    shown_ = false;
    Q_EMIT changed();
}

void BackgroundWork::Wait()
{
    if (!current_)
        return;
    if (current_->thread.joinable())
        current_->thread.join();
    Finished(current_->id);
}

void BackgroundWork::Finished(long long id)
{
    // Threads of pieces that have ended, this one's too, are joined now.
    std::erase_if(pieces_, [](const std::shared_ptr<Piece>& piece) {
        if (!piece->finished.load(std::memory_order_acquire))
            return false;
        if (piece->thread.joinable())
            piece->thread.join();
        return true;
    });
    if (!current_ || current_->id != id)
        return;
    const std::shared_ptr<Piece> piece = std::move(current_);
    showTimer_.stop();
    progressTimer_.stop();
    shown_ = false;
    piece->finish(piece->thread.get_stop_source().stop_requested());
    Q_EMIT changed();
}

WorkProgress BackgroundWork::Progress() const
{
    WorkProgress progress;
    if (!current_)
        return progress;
    progress.running = true;
    progress.shown = shown_;
    progress.ranking = current_->ranking;
    progress.scored = current_->control.Done();
    progress.existing = current_->control.Total();
    return progress;
}

}  // namespace molvane
