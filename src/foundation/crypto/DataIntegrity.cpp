/*
 * Adds up the sizes of an installation's data files and turns the total into an MD5 digest. The
 * checksum function calls the sum function and digests the decimal text of its result, so a change
 * of one byte in a listed file's size gives other text to digest.
 */
#include "foundation/crypto/DataIntegrity.h"

#include "foundation/crypto/Md5.h"
#include "foundation/files/ZTVirtualPath.h"

#include <QDir>
#include <QFileInfo>

namespace albumen {

std::int32_t DataIntegritySum(const QString& dataFolder, const QStringList& entries)
{
    // Sizes enter as their low 32 bits and the sum wraps, as the stored figures were made.
    std::uint32_t sum = 0;
    const QDir folder(dataFolder);
    for (const QString& entry : entries) {
        if (entry.contains(u'.')) {
            const QFileInfo file(FindPathIgnoringCase(folder.filePath(ToNativePath(entry))));
            // A missing file adds 4294967295, which wraps to a step of -1: a sum of 100 becomes
            // 99.
            sum += file.isFile() ? std::uint32_t(file.size()) : std::uint32_t(-1);
            continue;
        }
        const QString extensions = entry.toUpper();
        // A file that matches two entries is counted once for each of them.
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
            const QString extension = file.suffix().toUpper();
            if (!extension.isEmpty() && !file.fileName().startsWith(u'.')
                && extensions.contains(extension))
                sum += std::uint32_t(file.size());
        }
    }
    return std::int32_t(sum);
}

QString DataIntegrityChecksum(const QString& dataFolder, const QStringList& entries)
{
    return StrMD5Hex(QByteArray::number(DataIntegritySum(dataFolder, entries)));
}

} // namespace albumen
