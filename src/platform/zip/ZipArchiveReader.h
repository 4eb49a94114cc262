#pragma once

#include "platform/zip/ZipTypes.h"

#include <QList>

#include <vector>

namespace albumen::zip {

// Read access to one ZIP archive: list, test, read and extract entries, with the
// traditional PKWARE password when the entries are encrypted.
class ZipArchiveReader {
public:
    // Throws ZipError when the file is missing, no regular file or no ZIP archive.
    explicit ZipArchiveReader(const QString& archivePath);
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    // Passwords travel as Latin-1 bytes, as the archives' writers hand them over.
    void setPassword(const QString& password);

    const QList<ZipEntry>& entries() const { return m_entries; }
    int indexOf(const QString& storedName, Qt::CaseSensitivity cs) const;

    // Whole entry into memory; the CRC is checked. Throws ZipError.
    QByteArray readEntry(int index) const;

    // Decompresses every entry and checks its CRC; throws on the first failure.
    void testAll(const ZipProgress& progress = {}) const;

    // Extracts every entry below `folder`, overwriting. Before anything is written, every
    // name is checked: an absolute name, a drive letter, a ".." step, a symbolic link or a device
    // refuses the whole archive. Each file is written through a temporary file, so a
    // failure never leaves a half-written file in place of an older one; no entry is
    // written beyond the size the archive declares for it.
    void extractAll(const QString& folder, const ZipProgress& progress = {},
        ExtractDurability durability = ExtractDurability::Synced) const;

    // Where `storedName` lands below `folder`, or an empty string for a name that would
    // escape it.
    static QString safeTargetPath(const QString& folder, const QString& storedName);

private:
    // `buffer` is shared by the entries of one extraction; it grows to what they need.
    void writeEntryTo(int index, const QString& targetPath, ExtractDurability durability,
        std::vector<char>& buffer) const;

    QString m_path;
    // libzip's zip_t*. Declaring its global "struct zip" here would make every "zip::"
    // ambiguous to clang in files that use our namespace.
    void* m_archive = nullptr;
    QList<ZipEntry> m_entries;
};

} // namespace albumen::zip
