#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace albumen::zip {

// The archive comment as raw bytes, read from the end-of-central-directory record.
// std::nullopt when the file is no ZIP archive or cannot be read.
std::optional<QByteArray> readArchiveComment(const QString& archivePath);

// Replaces the archive's comment bytes: libzip refuses comments that are not UTF-8, so raw
// comments (enciphered texts, old code pages) go through here. The archive is replaced
// like every file the program replaces (SafeFileWriter): the entries are copied as they
// are into a new file with the new end record, which takes the name only when whole. On a
// full disk the old archive stays as it was and the call says false.
bool replaceArchiveComment(const QString& archivePath, const QByteArray& comment);

// Writes the comment into an archive in place, without a copy: only for an archive that
// is being made and that nobody has seen yet (the writer's own unfinished file), which a
// failure here throws away. Never for a file in its place.
bool writeCommentOfNewArchive(const QString& archivePath, const QByteArray& comment);

} // namespace albumen::zip
