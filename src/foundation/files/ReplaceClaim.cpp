#include "foundation/files/ReplaceClaim.h"

#include "foundation/files/LiveMark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace albumen {

namespace {

// Claims are held for the moments of one look and one rename; a save killed in them leaves
// its slot taken, and these many kills of saves of one version in a row would be needed
// before that version could not be claimed without asking.
constexpr int kSlots = 8;

// A claim on another computer whose mark was not refreshed for this long was left by a save
// that ended: none holds one for longer than a look at the file and a rename.
constexpr int kStaleSeconds = 600;

QString versionName(const QByteArray& version)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(version, QCryptographicHash::Sha256).toHex().left(16));
}

QString claimPath(const QString& file, const QString& version, int slot)
{
    const QFileInfo info(file);
    return QDir(info.absolutePath())
        .filePath(QStringLiteral(".%1.%2.%3.claim").arg(info.fileName(), version).arg(slot));
}

QRegularExpression claimPattern(const QString& file)
{
    // A mark being written before it is linked into its slot carries a random ending.
    return QRegularExpression(
        QStringLiteral("^\\.%1\\.([0-9a-f]{16})\\.[0-9]+\\.claim(\\.[0-9a-f]+)?$")
            .arg(QRegularExpression::escape(QFileInfo(file).fileName())));
}

} // namespace

ReplaceClaim::ReplaceClaim(const QString& file, const QByteArray& version)
{
    const QString name = versionName(version);
    // The mark is written whole under a name of its own, then linked into a slot (as
    // exclusively as a create): a save killed between a create and its write left an empty
    // claim, judged by its age alone, so the version could not be replaced for minutes.
    const QByteArray writing = QFile::encodeName(claimPath(file, name, 0)) + '.'
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const int fd = ::open(writing.constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_state = State::Unclaimable;
        return;
    }
    const QByteArray mark = LiveMarkText();
    const bool written = ::write(fd, mark.constData(), size_t(mark.size())) == mark.size();
    ::close(fd);
    if (!written) {
        ::unlink(writing.constData());
        m_state = State::Unclaimable;
        return;
    }
    m_state = State::Taken;
    for (int slot = 0; slot < kSlots; ++slot) {
        const QString path = claimPath(file, name, slot);
        const QByteArray encoded = QFile::encodeName(path);
        if (::link(writing.constData(), encoded.constData()) == 0) {
            m_path = path;
            m_state = State::Held;
            break;
        }
        if (errno != EEXIST) {
            m_state = State::Unclaimable;
            break;
        }
        // A slot is never taken over, only passed by: two saves that both found its holder
        // gone meet again at the next one, where only one of them makes it.
        if (!LiveMarkHasEnded(path, kStaleSeconds))
            break;
    }
    ::unlink(writing.constData());
}

ReplaceClaim::~ReplaceClaim()
{
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
}

void ReplaceClaim::removeEndedClaims(const QString& file, const QByteArray& currentVersion)
{
    const QString current = versionName(currentVersion);
    const QRegularExpression pattern = claimPattern(file);
    const QDir folder = QFileInfo(file).absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(name);
        // The current version's claims stay, ended or not: a slot passed by must stay
        // taken, or two saves could hold that version in two slots.
        if (!match.hasMatch() || (match.captured(1) == current && match.captured(2).isEmpty()))
            continue;
        const QString path = folder.filePath(name);
        if (LiveMarkHasEnded(path, kStaleSeconds))
            ::unlink(QFile::encodeName(path).constData());
    }
}

bool ReplaceClaim::isClaimName(const QString& fileName, const QString& file)
{
    return claimPattern(file).match(fileName).hasMatch();
}

} // namespace albumen
