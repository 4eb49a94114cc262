#pragma once

// The data integrity figure of an installation: the sizes of the data files named by the
// configuration's [integrity] list, summed as a wrapping 32-bit signed integer, written
// in decimal and digested with MD5. The edition packer stores it as [integrity] checksum;
// the start-up check recomputes it.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace albumen {

// Each entry that contains "." names one file below the data folder (a missing file adds
// -1); any other entry is a list of extensions: every file directly in the folder whose
// upper-case extension occurs in the upper-case entry adds its size.
std::int32_t DataIntegritySum(const QString& dataFolder, const QStringList& entries);
// The lower-case MD5 of the sum's decimal text.
QString DataIntegrityChecksum(const QString& dataFolder, const QStringList& entries);

} // namespace albumen
