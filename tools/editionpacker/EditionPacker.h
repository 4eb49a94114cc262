#pragma once

// Turns the plain sources of an edition (data/edition/) into the installed edition:
// every file is copied to the same place, except the plain configuration
// "data/license.ini", which is written enciphered as "data/license.dat" with its
// [integrity] checksum filled in from the installed data files.

#include <QString>

namespace albumen::tools {

bool PackEdition(const QString& sourceFolder, const QString& targetFolder, QString& error);

} // namespace albumen::tools
