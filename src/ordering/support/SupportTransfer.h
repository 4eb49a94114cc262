#pragma once

// The support transfer: a project or order file the support staff asked for, packed into
// one temporary file and sent to the support service. The decisions live here, the
// dialog only applies them.

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace albumen {

// The two codes the support staff hand out; either unlocks sending.
inline constexpr const char* SupportTransferCodes[] = {"SUPPORTALBUMENX", "ALBUMENHELPME"};
bool IsSupportTransferCode(const QString& code);

// The items of the file list: the projects, a "-" separator, the orders. A separator
// never stands first or last, so either kind is offered on its own.
QStringList SupportFileList(const QStringList& projects, const QStringList& orders);

// What a file of an archive version needs before it can be sent.
enum class TSupportPreparation {
    Copy, // project archives (1, 3) and orders (100, 101, 102)
    ZipWithFilesFolder, // a project of the older folder form (2) and its "<name> Files"
    Unknown, // nothing this program knows how to send
};
TSupportPreparation SupportPreparationFor(int archiveVersion);

// The reason a file could not be prepared ("MsgPrepareError" shows it).
class ESupportPrepareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A unique file name for the transfer file in `{wtmp}` (nothing is created).
QString SupportTransferFileName();

// Packs or copies `source` as its archive version asks into `target`; throws
// ESupportPrepareError with the reason. A half-written target is removed.
void PrepareSupportFile(const QString& source, const QString& target);

} // namespace albumen
