#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>

namespace KelmControl::Testing {

namespace Detail {

template <typename T>
QCoro::Task<std::optional<QString>> CaptureFault(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    } catch (...) {
        co_return QStringLiteral("(not a std::exception)");
    }
    co_return std::nullopt;
}

}  // namespace Detail

// Runs the event loop until the task ends; its fault message, or none when it
// completed. QCoro::waitFor never returns for a task that faults.
template <typename T>
std::optional<QString> FaultOf(QCoro::Task<T> task) {
    return QCoro::waitFor(Detail::CaptureFault(std::move(task)));
}

}  // namespace KelmControl::Testing
