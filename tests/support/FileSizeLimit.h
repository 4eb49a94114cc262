#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace albumen::test {

// While it lives every file grows to at most `bytes`: a longer write is cut short and the
// next one fails (EFBIG), as on a full disk. Unlike read-only folders this binds root too.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
};

// A writer that replaces the file `name` on a disk with `room` bytes left: `old` is written
// there first, then `replaceAndReport` (true when the writer said it failed) must report the
// failure and leave the old file, alone in its folder, byte for byte as it was.
inline void expectAFullDiskKeepsTheOldFile(const QString& name, const QByteArray& old, rlim_t room,
    const std::function<bool(const QString& path)>& replaceAndReport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }
    bool reported = false;
    {
        const ScopedFileSizeLimit full(room);
        reported = replaceAndReport(path);
    }
    EXPECT_TRUE(reported);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

} // namespace albumen::test
