#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QTimer>

#include "analysis/work_control.h"

namespace molvane {

// How far the work in progress has come, as the status bar shows it.
struct WorkProgress {
    bool running = false;
    // Long enough under way to be shown; short work never flashes a progress bar.
    bool shown = false;
    bool ranking = false;  // the owner's word for what kind of work it is
    long long scored = 0;  // done so far
    std::optional<std::uint64_t> existing;  // how much there is, once known
};

// Runs one piece of work at a time on a worker thread for a document, so
// that the windows stay responsive. A new piece replaces the one in
// progress, whose result is then dropped. The finish step runs on the
// window's thread when the work ends. Destroying this stops the work and
// joins its thread, so closing a document or quitting mid-work is safe.
class BackgroundWork : public QObject {
    Q_OBJECT

public:
    // Runs on the worker thread; reads only what it was given. Its control
    // obeys the thread's stop token, and says how far the task has come.
    using Task = std::function<void(WorkControl&)>;
    // Runs on the window's thread once the task is done; cancelled says
    // whether it was asked to stop.
    using Finish = std::function<void(bool cancelled)>;

    explicit BackgroundWork(QObject* parent = nullptr);
    ~BackgroundWork() override;

    void Start(Task task, Finish finish, bool ranking = false);
    // Asks the work in progress to stop; its finish step still runs.
    void Cancel();
    // Drops the work in progress: it is told to stop, and its finish step never runs.
    void Drop();
    // Waits for the work in progress and runs its finish step at once.
    void Wait();
    bool Busy() const { return current_ != nullptr; }
    WorkProgress Progress() const;

Q_SIGNALS:
    // Work started, went on (every so often, once shown) or ended.
    void changed();

private:
    struct Piece;
    void Finished(long long id);

    std::shared_ptr<Piece> current_;
    std::vector<std::shared_ptr<Piece>> pieces_;  // every piece whose thread is not yet joined
    long long lastId_ = 0;
    QTimer showTimer_;      // a piece shows its progress only once it has run a while
    QTimer progressTimer_;  // then its progress is told every so often
    bool shown_ = false;
};

}  // namespace molvane
