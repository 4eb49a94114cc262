#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

namespace albumen {

// Runs blocking work (an HTTP request) on a thread of its own while the GUI thread
// keeps painting its windows; user input waits until the work is done, as under an
// hourglass. Called off the GUI thread, the work simply runs in place.
template <typename Work>
auto RunWithoutFreezing(Work&& work) -> decltype(work())
{
    using Result = decltype(work());
    auto* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return work();
    std::optional<Result> result;
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                result.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // The system lets no thread start: the work is done here, the windows wait with it,
        // rather than not at all.
        return work();
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

} // namespace albumen
