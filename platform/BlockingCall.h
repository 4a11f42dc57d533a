#pragma once

#include <QEventLoop>
#include <QMetaObject>

#include <future>
#include <thread>
#include <type_traits>

// Runs a blocking call on a worker thread while the UI thread waits in a local event loop
// that lets paint and timer events through but no user input: the window keeps repainting,
// yet no other command can start in the middle. Errors of the call are rethrown here.
template <typename F> auto callOffUiThread(F &&call) -> std::invoke_result_t<F>
{
    using Result = std::invoke_result_t<F>;
    QEventLoop loop;
    std::packaged_task<Result()> task(std::forward<F>(call));
    auto result = task.get_future();
    std::thread worker([&] {
        task();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return result.get();
}
