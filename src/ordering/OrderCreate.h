#pragma once

// The order archive (".zto"): the book's project description, every photo rendered at its
// placed size, the text, spine, clip-art and calendar files, the special-dates table and
// optional page snapshots, flat in a ZIP archive whose entries are all encrypted with the
// archive password, with the enciphered order description as its comment.
//
// The archive is built in a temporary folder and a temporary file, tested, given its
// comment, read back, and only then moved over the target: a failed build leaves an older
// order file of the same name as it was, and no temporary file or folder behind.

#include "ordering/OrderBook.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace albumen {

class TLanguageSource;
namespace ini {
class IniFile;
}

// How a build reports. Status texts are language keys ("TxtCreateOrder2", ...); positions
// run from 0 to 100. Every member may be left empty. They are called on the thread the build
// runs on.
struct TOrderBuildProgress {
    std::function<void(const QString& statusKey)> SetStatus;
    std::function<void(int position)> SetProgress;
    std::function<void(int milliseconds)> Pause;
    std::function<void()> ProcessEvents;
};

// One build of an order archive (the work of `TfrmOrderCreate`).
class TOrderArchiveBuilder {
public:
    TOrderArchiveBuilder(
        TOrderBook& book, const QString& targetFile, const QByteArray& description);

    void SetProgress(TOrderBuildProgress progress) { m_progress = std::move(progress); }

    // Builds the archive and moves it over the target. False on any failure, with the
    // reason in ErrorText(); the temporary folder and archive are gone either way.
    bool BuildOrderArchive();

    QString ErrorText() const { return m_error; }
    // The photo (or background picture) the build stopped at, named as it was placed, and
    // why it could not be prepared: nothing when the build stopped for another reason.
    QString FailedPictureName() const { return m_failedPicture; }
    std::exception_ptr FailedPictureReason() const { return m_failedPictureReason; }
    QString TemporaryArchive() const { return m_temporaryArchive; }
    QString TemporaryFolder() const { return m_folder; }

    // The ZIP run's progress: kind 4 total size, 1 bytes of the current file, 2 end.
    void OrderArchiveProgress(int kind, qint64 size);

private:
    enum class Outcome { Done, Abort };

    bool buildSteps();
    bool collectSections();
    bool copyDatesTable();
    void addSnapshots();
    bool zipFolder();
    Outcome collectSection(ini::IniFile& project, const QString& section);
    Outcome CollectBackgroundSection(ini::IniFile& project, const QString& section);
    Outcome CollectImageSection(ini::IniFile& project, const QString& section);
    Outcome CollectTextSection(ini::IniFile& project, const QString& section);
    Outcome CollectClipartSection(ini::IniFile& project, const QString& section);
    QString workingFile(const QString& storedPath, const QString& extension) const;
    bool copyIntoFolder(const QString& file);
    bool fail(const QString& reason);
    void pictureFailed(const ini::IniFile& project, const QString& section, const QString& file,
        const std::exception_ptr& reason);
    void status(const char* key);
    void position(int value);

    TOrderBook& m_book;
    QString m_target;
    QString m_temporaryArchive;
    QByteArray m_description;
    QString m_folder;
    QString m_workingFolder; // canonical
    QString m_failedPicture;
    std::exception_ptr m_failedPictureReason;
    QString m_error;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    bool m_snapshots = false;
    int m_snapshotWidth = 600;
    int m_snapshotQuality = 90;
    TOrderBuildProgress m_progress;
};

// The language source of the build's texts; never shown.
class TfrmOrderCreate : public QObject {
public:
    TfrmOrderCreate();
    TLanguageSource* LNGSource = nullptr;
};

// Builds the order archive of the book into `targetFile` inside the progress window, shows
// "MsgExportOK" when asked and "MsgExportError" on failure. True when the file was written.
// The build runs on a worker thread while the window keeps painting; every call into the
// book is made on the GUI thread.
// What an order that stopped at a picture says about it: `pattern` ("MsgExportPicture") with the
// picture's name and why, in the interface language; `noMemory` where memory could not be had.
QString OrderPictureFailureText(const QString& pattern, const QString& name,
    const std::exception_ptr& reason, const QString& noMemory);

bool CreateOrderArchive(TOrderBook& book, const QString& targetFile, const QByteArray& description,
    bool showSuccessMessage);

} // namespace albumen
