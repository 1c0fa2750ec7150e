// How the window's arrays are made, on one thread or several: a Parallel
// runs task(i) for every i below `tasks` and returns once all have ended,
// passing on what a task threw. The viewer runs them on the library's threads;
// the default runs them one after another.
#ifndef ORNAPCL_TASKS_H
#define ORNAPCL_TASKS_H

#include <cstddef>
#include <functional>

namespace ornapcl {

using Task = std::function<void(std::size_t)>;
using Parallel = std::function<void(std::size_t tasks, const Task& task)>;

inline void oneByOne(std::size_t tasks, const Task& task) {
    for (std::size_t i = 0; i < tasks; ++i) task(i);
}

}  // namespace ornapcl

#endif
