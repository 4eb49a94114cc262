#pragma once

#include "platform/zip/ZipTypes.h"

namespace albumen::zip {

// Writes a new ZIP archive. Nothing reaches `archivePath` until close() succeeds: the
// archive is written, comment included, under a temporary name beside it and renamed into
// place last, so a failed or cancelled write leaves an older file of that name untouched.
class ZipArchiveWriter {
public:
    explicit ZipArchiveWriter(const QString& archivePath); // throws ZipError
    ~ZipArchiveWriter(); // discards an unclosed archive
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Entries added after this are encrypted with traditional PKWARE encryption; the
    // password is handed over as Latin-1 bytes, which is what unzip and 7z expect.
    void setPassword(const QString& password);

    void addFile(const QString& filePath, const QString& storedName, EntryCompression compression);
    void addData(const QByteArray& data, const QString& storedName, EntryCompression compression);

    // Every file below `folder`, stored with its path relative to `folder` ("/"-separated),
    // compressed by compressionForName. Symbolic links are not followed. Returns the count.
    int addFolderTree(const QString& folder);

    void setComment(const QByteArray& rawComment);

    // Writes the archive; throws ZipError on failure or when `progress` answers false.
    void close(const ZipProgress& progress = {});

private:
    void configureEntry(qint64 index, const QString& storedName, EntryCompression compression);

    QString m_path;
    QString m_workPath; // the archive until close() renames it to m_path
    // libzip's zip_t*. Declaring its global "struct zip" here would make every "zip::"
    // ambiguous to clang in files that use our namespace.
    void* m_archive = nullptr;
    QByteArray m_password;
    QByteArray m_comment;
    bool m_hasComment = false;
};

} // namespace albumen::zip
