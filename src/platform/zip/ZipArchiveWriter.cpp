/*
 * Builds a ZIP archive with libzip under a random name beside the target and renames it into place
 * as the last step. Adding an entry only registers a source with libzip; contents are read and
 * compressed in close(), so source files must stay readable until then. The password and
 * compression are fixed per entry at the moment it is added. close() takes one of two ways for the
 * comment: libzip sets it when it is plain UTF-8, otherwise the bytes are patched into the
 * finished work file. m_archive is non-null while libzip still holds an unsaved archive, which is
 * what the destructor goes by.
 */
#include "platform/zip/ZipArchiveWriter.h"

#include "platform/files/WriteFailure.h"
#include "platform/zip/ZipComment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace albumen::zip {
namespace {

// The header keeps libzip's handle as void*: see m_archive there.
zip_t* writerArchive(void* archive)
{
    return static_cast<zip_t*>(archive);
}

// Shared by the two callbacks during zip_close. It lives on the stack of close(), so the archive
// must be closed or discarded before that method returns.
struct ProgressState {
    const ZipProgress* progress = nullptr;
    bool cancelled = false;
};

void onProgress(zip_t*, double fraction, void* data)
{
    auto* state = static_cast<ProgressState*>(data);
    // This callback has no return value with which to stop libzip, so a refusal is only noted here
    // and onCancel passes it on. Once set, the flag stays set.
    if (*state->progress && !(*state->progress)(fraction))
        state->cancelled = true;
}

int onCancel(zip_t*, void* data)
{
    return static_cast<ProgressState*>(data)->cancelled ? 1 : 0;
}

bool isPlainUtf8(const QByteArray& bytes)
{
    // Bytes that are not UTF-8 decode to the replacement character and come back different: a lone
    // 0xE9 returns as three bytes. A zero byte would survive the round trip, so it needs its own
    // test.
    return !bytes.contains('\0') && QString::fromUtf8(bytes).toUtf8() == bytes;
}

// A name beside the target that nobody uses yet. It must not exist: libzip keeps the mode
// of an existing file, and a new one gets the user's usual mode.
QString unusedNameBeside(const QString& path)
{
    for (;;) {
        const QString candidate = path + QStringLiteral(".part-")
            + QString::number(QRandomGenerator::global()->generate(), 36);
        // exists() follows links and calls a dangling one missing, so links are asked for
        // separately.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

} // namespace

ZipArchiveWriter::ZipArchiveWriter(const QString& archivePath)
    : m_path(archivePath),
      m_workPath(unusedNameBeside(archivePath))
{
    int errorCode = 0;
    m_archive = zip_open(
        QFile::encodeName(m_workPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!m_archive) {
        // zip_open hands back a bare number; wrapping it gives the message and, for system errors,
        // the errno value that NoteWriteFailure wants. Other errors are noted as 0.
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        NoteWriteFailure(
            zip_error_system_type(&error) == ZIP_ET_SYS ? zip_error_code_system(&error) : 0,
            archivePath);
        // The text belongs to the error object and must be copied before zip_error_fini releases
        // it.
        const QString message = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ZipError(ZipError::Kind::Open,
            QStringLiteral("Cannot create archive \"%1\": %2").arg(archivePath, message));
    }
}

ZipArchiveWriter::~ZipArchiveWriter()
{
    // Null after close() has finished with the handle, so nothing is discarded twice.
    if (m_archive)
        zip_discard(writerArchive(m_archive));
}

void ZipArchiveWriter::setPassword(const QString& password)
{
    // Affects only entries added from now on; an empty password makes later entries plain again.
    m_password = password.toLatin1();
}

void ZipArchiveWriter::configureEntry(
    qint64 index, const QString& storedName, EntryCompression compression)
{
    const auto i = zip_uint64_t(index);
    // The 0 asks for the default compression level. The entry is already registered when this step
    // fails; destroying the writer without close() discards it together with the rest.
    const bool ok = zip_set_file_compression(writerArchive(m_archive), i,
                        compression == EntryCompression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0)
            == 0
        && (m_password.isEmpty()
            || zip_file_set_encryption(
                   writerArchive(m_archive), i, ZIP_EM_TRAD_PKWARE, m_password.constData())
                == 0);
    if (!ok)
        throw ZipError(ZipError::Kind::Write,
            QStringLiteral("Cannot add \"%1\": %2")
                .arg(storedName, QString::fromUtf8(zip_strerror(writerArchive(m_archive)))));
}

void ZipArchiveWriter::addFile(
    const QString& filePath, const QString& storedName, EntryCompression compression)
{
    // Offset 0 and length -1 mean the whole file.
    zip_source_t* source
        = zip_source_file(writerArchive(m_archive), QFile::encodeName(filePath).constData(), 0, -1);
    if (!source)
        throw ZipError(ZipError::Kind::Read,
            QStringLiteral("Cannot read \"%1\": %2")
                .arg(filePath, QString::fromUtf8(zip_strerror(writerArchive(m_archive)))));
    // With ZIP_FL_OVERWRITE, a name added twice replaces the earlier entry instead of failing.
    const zip_int64_t index = zip_file_add(writerArchive(m_archive),
        storedName.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip owns the source only once zip_file_add has succeeded, so a failure leaves it to
        // be freed here.
        zip_source_free(source);
        throw ZipError(ZipError::Kind::Write,
            QStringLiteral("Cannot add \"%1\": %2")
                .arg(storedName, QString::fromUtf8(zip_strerror(writerArchive(m_archive)))));
    }
    configureEntry(index, storedName, compression);
}

void ZipArchiveWriter::addData(
    const QByteArray& data, const QString& storedName, EntryCompression compression)
{
    // libzip reads the buffer only in close(), so it gets a copy it frees itself.
    void* copy = malloc(size_t(std::max<qsizetype>(data.size(), 1)));
    // At least one byte is requested above, because malloc(0) may return null and an empty entry
    // would then look like a lack of memory.
    if (!copy)
        throw ZipError(
            ZipError::Kind::Write, QStringLiteral("Out of memory for \"%1\"").arg(storedName));
    memcpy(copy, data.constData(), size_t(data.size()));
    // The final 1 gives the copy to the source. From here on freeing the source frees the copy
    // too, so free() is right only when no source was made.
    zip_source_t* source
        = zip_source_buffer(writerArchive(m_archive), copy, zip_uint64_t(data.size()), 1);
    if (!source) {
        free(copy);
        throw ZipError(ZipError::Kind::Write, QStringLiteral("Cannot add \"%1\"").arg(storedName));
    }
    const zip_int64_t index = zip_file_add(writerArchive(m_archive),
        storedName.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw ZipError(ZipError::Kind::Write,
            QStringLiteral("Cannot add \"%1\": %2")
                .arg(storedName, QString::fromUtf8(zip_strerror(writerArchive(m_archive)))));
    }
    configureEntry(index, storedName, compression);
}

int ZipArchiveWriter::addFolderTree(const QString& folder)
{
    const QDir root(folder);
    QStringList files;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Links to files are skipped here; the iterator itself does not descend into linked
        // folders. Folders get no entry of their own, so an empty one leaves no trace.
        if (it.fileInfo().isSymLink())
            continue;
        files.append(it.filePath());
    }
    // Directory order depends on the file system; sorting makes the entry order repeatable.
    files.sort();
    for (const QString& file : files) {
        // For the folder /a/b the file /a/b/c/d.jpg is stored as "c/d.jpg".
        const QString stored = root.relativeFilePath(file);
        addFile(file, stored, compressionForName(stored));
    }
    return int(files.size());
}

void ZipArchiveWriter::setComment(const QByteArray& rawComment)
{
    m_comment = rawComment;
    // Tells a comment set to empty bytes from one never set.
    m_hasComment = true;
}

void ZipArchiveWriter::close(const ZipProgress& progress)
{
    const bool patchComment = m_hasComment && !isPlainUtf8(m_comment);
    if (m_hasComment && !patchComment
        && zip_set_archive_comment(
               writerArchive(m_archive), m_comment.constData(), zip_uint16_t(m_comment.size()))
            != 0)
        throw ZipError(ZipError::Kind::Write, QStringLiteral("Cannot set the archive comment"));

    ProgressState state{&progress, false};
    if (progress) {
        // 0.01 limits the reports to steps of about one percent.
        zip_register_progress_callback_with_state(
            writerArchive(m_archive), 0.01, onProgress, nullptr, &state);
        zip_register_cancel_callback_with_state(
            writerArchive(m_archive), onCancel, nullptr, &state);
    }
    // An archive without entries is not written by libzip at all; callers always add some.
    if (zip_close(writerArchive(m_archive)) != 0) {
        zip_error_t* error = zip_get_error(writerArchive(m_archive));
        // A cancellation is no disk failure and is not noted as one.
        if (!state.cancelled)
            NoteWriteFailure(
                zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0,
                m_path);
        const QString message = state.cancelled
            ? QStringLiteral("Cancelled")
            : QString::fromUtf8(zip_strerror(writerArchive(m_archive)));
        // A failed zip_close leaves the handle open. The message is taken first, and the null
        // keeps the destructor from discarding again.
        zip_discard(writerArchive(m_archive));
        m_archive = nullptr;
        throw ZipError(state.cancelled ? ZipError::Kind::Cancelled : ZipError::Kind::Write,
            QStringLiteral("Cannot write archive \"%1\": %2").arg(m_path, message));
    }
    // A successful zip_close has freed the handle.
    m_archive = nullptr;
    // The comment goes in before the archive takes the target's name: a comment that cannot
    // be written leaves the older file, never a finished-looking archive without it.
    if (patchComment && !writeCommentOfNewArchive(m_workPath, m_comment)) {
        // libzip no longer knows the work file, so each failure from here on must delete it.
        QFile::remove(m_workPath);
        throw ZipError(ZipError::Kind::Write,
            QStringLiteral("Cannot write the comment of \"%1\"").arg(m_path));
    }
    // rename() replaces an existing target in one step, which needs both names on one file system;
    // QFile::rename would refuse an existing target.
    if (::rename(QFile::encodeName(m_workPath).constData(), QFile::encodeName(m_path).constData())
        != 0) {
        NoteWriteFailure(errno, m_path);
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(m_workPath);
        throw ZipError(ZipError::Kind::Write,
            QStringLiteral("Cannot write archive \"%1\": %2").arg(m_path, reason));
    }
}

} // namespace albumen::zip
