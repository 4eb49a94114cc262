#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace albumen::zip {

// The archive comment as raw bytes, read from the end-of-central-directory record.
// std::nullopt when the file is no ZIP archive or cannot be read.
std::optional<QByteArray> readArchiveComment(const QString& archivePath);

// Replaces the comment bytes in place at the end of the archive. libzip refuses comments
// that are not UTF-8, so raw comments (enciphered texts, old code pages) go through here.
// Only the record at the tail changes; the entries are never touched.
bool replaceArchiveComment(const QString& archivePath, const QByteArray& comment);

} // namespace albumen::zip
