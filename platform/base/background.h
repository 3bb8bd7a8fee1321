#pragma once
// The engine's way to run work off the frame loop: a task on a worker thread of its own. The
// future's destructor waits for the task, so whatever owns the future outlives the work.

#include <future>
#include <utility>

namespace dh {

/// Starts `task` on a worker thread now; the future ends with it (and holds what it throws).
template <class Task>
std::future<void> run_in_background(Task&& task) {
    return std::async(std::launch::async, std::forward<Task>(task));
}

}  // namespace dh
