#pragma once

// A size-limited plain log file: one line per call, written in UTF-8. When the file has
// grown beyond its limit it is moved aside under a time-stamped name before the next line,
// which starts a new file.

#include <QObject>
#include <QString>

namespace albumen {

class TLogFile : public QObject {
    Q_OBJECT
public:
    explicit TLogFile(QObject* owner = nullptr);

    // Nothing is written while false.
    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    // A name without extension gets ".log".
    QString LogFile() const { return m_logFile; }
    void SetLogFile(const QString& fileName);
    // The size limit in KiB.
    int LogFileSize() const { return m_logFileSize; }
    void SetLogFileSize(int kibibytes) { m_logFileSize = kibibytes; }

    void Add(const QString& line);
    void Clear();
    // Moves the file aside when it is larger than the limit: the dot of its extension
    // becomes ".yymmdd-hhnn." of the local time ("debug.101210-1433.log"). A name taken by
    // an earlier rollover is never replaced: "-2", "-3"... follow the stamp instead. A rename
    // that fails leaves the log where it is.
    void CheckSize();

private:
    bool m_active = true;
    QString m_logFile;
    int m_logFileSize = 2048;
};

} // namespace albumen
