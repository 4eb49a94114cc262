#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace albumen::test {

// Runs a python3 snippet with the given arguments; its standard output, or a null array
// when python3 is missing or the snippet failed (the error goes to `error`).
inline QByteArray runPython(
    const QString& code, const QStringList& arguments, QString* error = nullptr)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        if (error)
            *error = QStringLiteral("python3 missing");
        return {};
    }
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + arguments);
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace albumen::test
