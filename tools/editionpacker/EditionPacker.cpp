#include "EditionPacker.h"

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/DataIntegrity.h"
#include "foundation/crypto/EditionKeys.h"
#include "platform/ini/IniFile.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace albumen::tools {

namespace {

const QString plainConfiguration = QStringLiteral("data/license.ini");
const QString storedConfiguration = QStringLiteral("data/license.dat");

bool writeFile(const QString& fileName, const QByteArray& contents, QString& error)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        error = QStringLiteral("cannot create the folder of %1").arg(fileName);
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()
        || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

bool copyTree(const QString& source, const QString& target, QString& error)
{
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(source).relativeFilePath(file);
        if (relative == plainConfiguration)
            continue;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1").arg(file);
            return false;
        }
        if (!writeFile(target + u'/' + relative, in.readAll(), error))
            return false;
    }
    return true;
}

bool writeConfiguration(const ini::IniFile& config, const QString& fileName, QString& error)
{
    QByteArray plain = config.serialize();
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QByteArray stored;
    QBuffer target(&stored);
    target.open(QIODevice::WriteOnly);
    if (!EncryptStream(source, target, ConfigPassword)) {
        error = QStringLiteral("cannot encipher the configuration");
        return false;
    }
    return writeFile(fileName, stored, error);
}

} // namespace

bool PackEdition(const QString& sourceArgument, const QString& targetArgument, QString& error)
{
    // Relative names would reach the copy as they are given, and the plain configuration
    // would no longer be recognised by its place in the tree.
    const QString sourceFolder = QDir::cleanPath(QDir(sourceArgument).absolutePath());
    const QString targetFolder = QDir::cleanPath(QDir(targetArgument).absolutePath());
    QFile plain(sourceFolder + u'/' + plainConfiguration);
    if (!plain.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(plain.fileName());
        return false;
    }
    // Bytes stay bytes: the configuration is copied as written, whatever its code page.
    ini::IniFile config(ini::IniCodePage::latin1());
    config.parse(plain.readAll());

    if (!copyTree(sourceFolder, targetFolder, error))
        return false;

    QStringList entries;
    const int count = config.text(QStringLiteral("integrity"), QStringLiteral("count")).toInt();
    for (int i = 0; i < count; ++i)
        entries.append(config.text(QStringLiteral("integrity"), QString::number(i)));

    // The stored configuration may itself be listed. Its size does not depend on the
    // checksum's digits, so a first write with a placeholder of the same length fixes the
    // size that the checksum then covers.
    const QString stored = targetFolder + u'/' + storedConfiguration;
    config.setText(QStringLiteral("integrity"), QStringLiteral("checksum"), QString(32, u'0'));
    if (!writeConfiguration(config, stored, error))
        return false;
    config.setText(QStringLiteral("integrity"), QStringLiteral("checksum"),
        DataIntegrityChecksum(targetFolder + QStringLiteral("/data"), entries));
    return writeConfiguration(config, stored, error);
}

} // namespace albumen::tools
