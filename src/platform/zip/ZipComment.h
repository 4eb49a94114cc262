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
// Only the record at the tail changes; the entries are never touched. The file is rewritten
// in place, not replaced: a write that fails halfway leaves a damaged archive, so use it on
// archives just written (a copy that can be made again), never on a user's only copy.
bool replaceArchiveComment(const QString& archivePath, const QByteArray& comment);

} // namespace albumen::zip
