/*
 * Puts one file on an optical disc, or into the file behind a pseudo-drive, and proves the result
 * by reading it back. In WriteAndVerify the data runs from the local file through a libisofs image
 * source into libburn's track, session and disc, and from there to the drive; the drive is then
 * released, and compareFromDrive grabs it afresh and imports the image. libburn keeps its state
 * for the whole process, so one mutex covers a scan, a check or a write from start to end, and the
 * internal helpers rely on their caller holding it. Start has to be called before that mutex is
 * taken, because its first run may lock it through AddPseudoDrive.
 */
#include "platform/burn/DiscBurner.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <libburn/libburn.h> // declares everything in namespace burn for C++
extern "C" {
#include <libisofs/libisofs.h>
}

#include <cstring>
#include <memory>
#include <mutex>

using namespace ::burn;

namespace albumen::disc {
namespace {

// Not recursive: code that holds it, the hook before the comparison included, must not call
// AddPseudoDrive, ClearPseudoDrives, ScanWriters or WriteAndVerify, or it waits for itself.
std::mutex& libraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Full "stdio:" addresses in the order they were added, read and changed under libraryMutex().
QStringList& pseudoDrives()
{
    static QStringList drives;
    return drives;
}

std::function<void(const QString&)>& beforeCompare()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

bool isPseudo(const QString& address)
{
    return address.startsWith(QLatin1String("stdio:"));
}

// One drive grabbed for the life of the object.
class GrabbedDrive {
public:
    // A failed grab leaves drive() null, and callers have to test it before any use. The address
    // is copied into a byte array because libburn takes it as a writable char pointer.
    explicit GrabbedDrive(const QString& address)
    {
        QByteArray adr = address.toLocal8Bit();
        if (burn_drive_scan_and_grab(&m_infos, adr.data(), 1) == 1 && m_infos)
            m_drive = m_infos[0].drive;
    }
    ~GrabbedDrive()
    {
        // The drive is part of the info array, so it is released before the array is freed. The 0
        // lets the drive go without ejecting the disc, which the comparison still needs.
        if (m_drive)
            burn_drive_release(m_drive, 0);
        if (m_infos)
            burn_drive_info_free(m_infos);
    }
    // A copy would release the same drive a second time.
    GrabbedDrive(const GrabbedDrive&) = delete;
    GrabbedDrive& operator=(const GrabbedDrive&) = delete;

    burn_drive* drive() const { return m_drive; }

private:
    burn_drive_info* m_infos = nullptr;
    burn_drive* m_drive = nullptr;
};

// The oldest message libburn queued, if any, and its code.
bool nextLibraryMessage(int& code)
{
    // Static because of its size, and shared by all calls, so the message text is not handed out;
    // callers get the code alone.
    static char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80] = {};
    int osError = 0;
    return burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &osError, severity) == 1;
}

// libburn's own messages: queued only while a write waits for its thread (below).
void queueLibraryMessages(bool queue)
{
    const bool verbose = qEnvironmentVariableIsSet("ALBUMEN_BURN_DEBUG");
    burn_msgs_set_severities(const_cast<char*>(queue ? "DEBUG" : "NEVER"),
        const_cast<char*>(verbose ? "DEBUG" : "NEVER"), const_cast<char*>("albumen: "));
    // Empties the queue at both switches. Before a write this removes leftovers, so that an old
    // end message cannot be taken for the end of the new write thread.
    for (int code = 0; nextLibraryMessage(code);) {}
}

// A drive is idle again before libburn's write thread has ended: writing to a file, libburn
// re-opens it and marks it idle, then its thread frees the drive's buffer and the options.
// The drive is the caller's again only once that thread says it ended.
void waitForWriteThread()
{
    constexpr int WriteThreadEnded = 0x00020178;
    int code = 0;
    // Only the sleeps count towards the limit: 1000 sleeps of 10 ms make 10 seconds, after which
    // the wait is given up. Other messages are taken off the queue at once, without a pause.
    for (int waited = 0; waited < 10000;) {
        if (nextLibraryMessage(code)) {
            if (code == WriteThreadEnded)
                return;
            continue;
        }
        QThread::msleep(10);
        waited += 10;
    }
}

bool mediumReady(burn_drive* drive, bool pseudo)
{
    // The status means nothing until the drive has finished examining its medium, so it is asked
    // every 50 ms while it is still unready.
    burn_disc_status status;
    while ((status = burn_disc_get_status(drive)) == BURN_DISC_UNREADY)
        QThread::msleep(50);
    // A file behind a pseudo-drive is overwritten whatever it holds.
    return status == BURN_DISC_BLANK
        || (pseudo && (status == BURN_DISC_FULL || status == BURN_DISC_APPENDABLE));
}

// The drive seen by libisofs as a source of 2048-byte blocks.
int sourceOpen(IsoDataSource*)
{
    // Nothing to open or close here: GrabbedDrive already holds the drive for longer than the
    // source is in use.
    return 1;
}
int sourceClose(IsoDataSource*)
{
    return 1;
}
int sourceRead(IsoDataSource* source, uint32_t lba, uint8_t* buffer)
{
    off_t count = 0;
    // The block number is widened before it is multiplied. Block 2097152 starts at byte
    // 4294967296, which would wrap to 0 in 32 bits. A short read counts as a failure, since
    // libisofs expects a whole block.
    const int ok = burn_read_data(static_cast<burn_drive*>(source->data), off_t(lba) * 2048,
        reinterpret_cast<char*>(buffer), 2048, &count, 1);
    return ok > 0 && count == 2048 ? 1 : ISO_DATA_SOURCE_FAILURE;
}
// The data pointer is borrowed from GrabbedDrive, which releases the drive itself.
void sourceFree(IsoDataSource*)
{
}

// Reads the file named `name` from the image on the drive and compares it with `local`.
WriteResult compareFromDrive(const WriteRequest& request, const ProgressEvent& progress,
    const std::atomic_bool& abort, QString& error)
{
    // Needs the writer's own grab to have ended. Declared first so that it is destroyed last,
    // after the image that reads through it.
    GrabbedDrive grabbed(request.Drive);
    if (!grabbed.drive()) {
        error = QStringLiteral("the drive cannot be opened again for the comparison");
        return WriteResult::CompareError;
    }
    IsoDataSource source{};
    source.version = 0;
    // This function holds the one reference for its own stack object, so libisofs never counts it
    // down to zero and tries to free it.
    source.refcount = 1;
    source.open = sourceOpen;
    source.close = sourceClose;
    source.read_block = sourceRead;
    source.free_data = sourceFree;
    source.data = grabbed.drive();
    IsoImage* image = nullptr;
    IsoReadOpts* options = nullptr;
    IsoReadImageFeatures* features = nullptr;
    if (iso_image_new("verify", &image) < 0 || iso_read_opts_new(&options, 0) < 0) {
        error = QStringLiteral("no memory for the comparison");
        return WriteResult::CompareError;
    }
    // Declared after the source and the drive, so the image is dropped while both still exist.
    std::unique_ptr<IsoImage, void (*)(IsoImage*)> imageOwner(image, iso_image_unref);
    const int imported = iso_image_import(image, &source, options, &features);
    // Options and features serve the import alone and are freed before its result is looked at, so
    // the error return below leaks neither.
    iso_read_opts_free(options);
    if (features)
        iso_read_image_features_destroy(features);
    if (imported < 0) {
        error = QStringLiteral("the written disc cannot be read");
        return WriteResult::CompareError;
    }
    IsoNode* node = nullptr;
    // The file lies in the root, so a slash makes the full path: "album.pdf" is looked up as
    // "/album.pdf".
    const QByteArray path = "/" + request.NameOnDisc.toUtf8();
    // 1 means found, 0 not found and a negative value an error. The type check is what permits the
    // cast to IsoFile further down.
    if (iso_tree_path_to_node(image, path.constData(), &node) != 1 || !node
        || iso_node_get_type(node) != LIBISO_FILE) {
        error = QStringLiteral("the file is missing on the disc");
        return WriteResult::CompareError;
    }
    int count = 0;
    iso_file_section* sections = nullptr;
    // A large file can lie on the disc in several sections, because the size field of a single one
    // has 32 bits. The array is allocated with malloc for the caller, hence std::free below.
    if (iso_file_get_old_image_sections(reinterpret_cast<IsoFile*>(node), &count, &sections, 0) != 1
        || count < 1) {
        error = QStringLiteral("the file's place on the disc is unknown");
        return WriteResult::CompareError;
    }
    std::unique_ptr<iso_file_section, void (*)(void*)> sectionOwner(sections, std::free);

    QFile local(request.File);
    if (!local.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the file cannot be read: ") + local.errorString();
        return WriteResult::CompareError;
    }
    // Summed in 64 bits, as the sections together can exceed what one section's size can hold.
    qint64 total = 0;
    for (int i = 0; i < count; ++i)
        total += sections[i].size;
    // Checked before any content is read: a file that was cut short or has grown fails at once,
    // and the total is then right for the progress reports.
    if (total != local.size()) {
        error = QStringLiteral("the file on the disc has another size");
        return WriteResult::CompareError;
    }
    // Whole sectors: the drive reads from sector boundaries only.
    constexpr qint64 BlockSize = 32 * 2048;
    QByteArray fromDisc(BlockSize, Qt::Uninitialized);
    qint64 done = 0;
    for (int i = 0; i < count; ++i) {
        qint64 offset = 0;
        // A section of 100000 bytes is read as 65536 and then 34464 bytes. Only the last chunk of
        // a section can be short, so each read starts at a multiple of 2048.
        while (offset < sections[i].size) {
            // Asked once per chunk, so a cancel waits for one read of at most 64 KiB.
            if (abort.load())
                return WriteResult::Cancelled;
            const qint64 chunk = std::min<qint64>(BlockSize, sections[i].size - offset);
            off_t read = 0;
            if (burn_read_data(grabbed.drive(), off_t(sections[i].block) * 2048 + offset,
                    fromDisc.data(), off_t(chunk), &read, 1)
                    <= 0
                || read != chunk) {
                error = QStringLiteral("reading the disc failed");
                return WriteResult::CompareError;
            }
            // The local file is read straight on without seeking, so the sections must follow one
            // another in file order. If it shrank since the size check, the short read counts as a
            // difference.
            const QByteArray original = local.read(chunk);
            if (original.size() != chunk
                || std::memcmp(original.constData(), fromDisc.constData(), size_t(chunk)) != 0) {
                error = QStringLiteral("the file on the disc differs from the original");
                return WriteResult::CompareError;
            }
            offset += chunk;
            done += chunk;
            if (progress)
                progress(Phase::Comparing, done, total);
        }
    }
    return WriteResult::Done;
}

} // namespace

bool Start()
{
    // The static makes the first caller do the work while others wait for it. The result is kept,
    // so a failed start is not tried again in this process.
    static const bool started = [] {
        if (burn_initialize() != 1)
            return false;
        // libburn reports through its own queue; nothing goes to the terminal.
        const bool verbose = qEnvironmentVariableIsSet("ALBUMEN_BURN_DEBUG");
        burn_msgs_set_severities(const_cast<char*>("NEVER"),
            const_cast<char*>(verbose ? "DEBUG" : "NEVER"), const_cast<char*>("albumen: "));
        if (iso_init() < 0)
            return false;
        iso_set_msgs_severities(const_cast<char*>("NEVER"),
            const_cast<char*>(verbose ? "DEBUG" : "NEVER"), const_cast<char*>("albumen: "));
        const QByteArray fromEnvironment = qgetenv("ALBUMEN_BURN_PSEUDO_DRIVES");
        // Empty parts are skipped: "/tmp/a.iso::/tmp/b.iso" adds two drives, and an unset
        // variable, which splits into one empty part, adds none.
        for (const QByteArray& file : fromEnvironment.split(':'))
            if (!file.isEmpty())
                AddPseudoDrive(QString::fromLocal8Bit(file));
        return true;
    }();
    return started;
}

void AddPseudoDrive(const QString& imageFile)
{
    std::lock_guard lock(libraryMutex());
    const QString address = QStringLiteral("stdio:") + imageFile;
    // Adding the same file twice keeps one entry, so it is listed once by ScanWriters.
    if (!pseudoDrives().contains(address))
        pseudoDrives() << address;
}

// Also drops the drives taken from the environment; they do not come back, since Start reads the
// variable only once.
void ClearPseudoDrives()
{
    std::lock_guard lock(libraryMutex());
    pseudoDrives().clear();
}

QList<DriveInfo> ScanWriters(std::chrono::milliseconds wait, bool* complete)
{
    QList<DriveInfo> drives;
    // Set first, so that the early return below also reports an unfinished scan.
    if (complete)
        *complete = false;
    if (!Start())
        return drives;
    std::lock_guard lock(libraryMutex());
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan runs in libburn's worker: asked again until it has finished, or the wait is
    // over. Where the worker cannot be made, each ask starts the scan anew and it never
    // finishes.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int scanned;
    // 0 means still running, a positive value finished and a negative one failed. The scan is
    // asked before the clock is looked at, so even a wait of zero asks once.
    while ((scanned = burn_drive_scan(&infos, &count)) == 0
        && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(20);
    // A scan that failed has answered too, so it counts as complete with no system drives in the
    // list.
    if (complete)
        *complete = scanned != 0;
    if (scanned > 0 && infos) {
        for (unsigned int i = 0; i < count; ++i) {
            const burn_drive_info& info = infos[i];
            // One kind of writable medium is enough; drives that only read are left out.
            if (!(info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram))
                continue;
            char address[BURN_DRIVE_ADR_LEN] = {};
            if (burn_drive_d_get_adr(info.drive, address) <= 0)
                continue;
            DriveInfo drive;
            drive.Address = QString::fromLocal8Bit(address);
            // The outer trim removes the joining space when one part is blank: an empty vendor and
            // "DVDRW" give "DVDRW".
            drive.Description = (QString::fromLatin1(info.vendor).trimmed() + u' '
                + QString::fromLatin1(info.product).trimmed())
                                    .trimmed();
            drives << drive;
        }
        // Address and names have been copied into strings by now, as they are gone with the array.
        burn_drive_info_free(infos);
    }
    // Listed whatever the scan returned. The 6 is the length of "stdio:", so "stdio:/tmp/a.iso" is
    // described as "/tmp/a.iso".
    for (const QString& address : pseudoDrives())
        drives << DriveInfo{address, address.mid(6), true};
    return drives;
}

Readiness CheckDrive(const QString& address)
{
    if (!Start())
        return Readiness::Failed;
    // Tries the lock instead of waiting, because a write holds it until its comparison ends. Being
    // declared before the grab, it is unlocked only after the drive has been released.
    std::unique_lock lock(libraryMutex(), std::try_to_lock);
    if (!lock.owns_lock())
        return Readiness::Busy;
    GrabbedDrive grabbed(address);
    // A grab that fails for whatever reason, such as another program using the drive, is reported
    // as Busy.
    if (!grabbed.drive())
        return Readiness::Busy;
    const burn_disc_status status = burn_disc_get_status(grabbed.drive());
    if (status == BURN_DISC_EMPTY)
        return Readiness::NoMedium;
    return mediumReady(grabbed.drive(), isPseudo(address)) ? Readiness::Ready : Readiness::NotBlank;
}

QString VolumeIdFor(const QString& title)
{
    // A title of 40 characters loses its last 8, a shorter one stays as it is. WriteAndVerify
    // applies this again, which changes nothing in an id already cut.
    return title.left(32);
}

void SetBeforeCompareHook(std::function<void(const QString& drive)> hook)
{
    beforeCompare() = std::move(hook);
}

// Holds the library mutex through both phases, so a second write waits and CheckDrive answers Busy
// meanwhile. The progress function and the hook are called in this thread with the mutex held.
WriteResult WriteAndVerify(const WriteRequest& request, const ProgressEvent& progress,
    const std::atomic_bool& abort, QString& error)
{
    if (!Start()) {
        error = QStringLiteral("the disc writing libraries did not start");
        return WriteResult::NotReady;
    }
    std::lock_guard lock(libraryMutex());
    bool cancelled = false;
    {
        // The inner block ends the grab before the hook and the comparison, which opens the drive
        // anew.
        GrabbedDrive grabbed(request.Drive);
        burn_drive* drive = grabbed.drive();
        if (!drive || !mediumReady(drive, isPseudo(request.Drive))) {
            error = QStringLiteral("no blank medium in the drive");
            return WriteResult::NotReady;
        }

        IsoImage* image = nullptr;
        const QByteArray volumeId = VolumeIdFor(request.VolumeId).toUtf8();
        if (iso_image_new(volumeId.constData(), &image) < 0) {
            error = QStringLiteral("the disc image cannot be made");
            return WriteResult::WriteError;
        }
        std::unique_ptr<IsoImage, void (*)(IsoImage*)> imageOwner(image, iso_image_unref);
        iso_image_set_volume_id(image, volumeId.constData());
        const QByteArray name = request.NameOnDisc.toUtf8();
        const QByteArray path = request.File.toLocal8Bit();
        // The node only refers to the local path; libisofs reads the content while the disc is
        // being written, so the file has to stay in place until then.
        if (iso_tree_add_new_node(
                image, iso_image_get_root(image), name.constData(), path.constData(), nullptr)
            < 0) {
            error = QStringLiteral("the file cannot be put into the disc image");
            return WriteResult::WriteError;
        }
        IsoWriteOpts* options = nullptr;
        iso_write_opts_new(&options, 2);
        iso_write_opts_set_rockridge(options, 1);
        iso_write_opts_set_joliet(options, 1);
        // libisofs names libburn's source struct outside libburn's C++ namespace.
        ::burn::burn_source* source = nullptr;
        const int made = iso_image_create_burn_source(
            image, options, reinterpret_cast<::burn_source**>(&source));
        iso_write_opts_free(options);
        if (made < 0 || !source) {
            error = QStringLiteral("the disc image cannot be made");
            return WriteResult::WriteError;
        }

        // The objects nest: the disc holds the session, the session the track, and the track draws
        // its bytes from the image source. Each one is also held here and given back after the
        // write.
        burn_disc* disc = burn_disc_create();
        burn_session* session = burn_session_create();
        burn_disc_add_session(disc, session, BURN_POS_END);
        burn_track* track = burn_track_create();
        burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
        burn_track_set_source(track, source);
        burn_session_add_track(session, track, BURN_POS_END);
        burn_write_opts* writeOptions = burn_write_opts_new(drive);
        burn_write_opts_set_perform_opc(writeOptions, 0);
        burn_write_opts_set_multi(writeOptions, 0); // a closed disc
        burn_write_opts_set_simulate(writeOptions, 0);
        burn_write_opts_set_underrun_proof(writeOptions, 1);
        char reasons[BURN_REASONS_LEN] = {};
        // Picks a write type that suits both medium and disc layout. If there is none, nothing is
        // written and the reasons go into the error text.
        const bool writable
            = burn_write_opts_auto_write_type(writeOptions, disc, reasons, 0) != BURN_WRITE_NONE;
        bool written = false;
        if (writable) {
            // The size of the whole image with its directories, so it is larger than the file; it
            // is the total for the writing phase.
            const qint64 total = qint64(source->get_size(source));
            // The drive finishes looking at its medium before it takes a job.
            for (int i = 0; i < 200 && burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE;
                 ++i)
                QThread::msleep(20);
            // Switched on before the write starts, or the end message of a very fast write could
            // be missed.
            queueLibraryMessages(true);
            burn_disc_write(writeOptions, disc);
            burn_progress status{};
            // While the write is starting there is no position to report, so progress is read only
            // after this state is over.
            while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING)
                QThread::msleep(20);
            while (burn_drive_get_status(drive, &status) != BURN_DRIVE_IDLE) {
                // The drive is told to cancel once; the loop then goes on until it is idle,
                // because its thread still uses the objects freed below.
                if (abort.load() && !cancelled) {
                    burn_drive_cancel(drive);
                    cancelled = true;
                }
                // No report before the sector count is known. Sector 1000 is reported as 2048000
                // bytes.
                if (progress && status.sectors > 0)
                    progress(Phase::Writing, qint64(status.sector) * 2048, total);
                QThread::msleep(50);
            }
            waitForWriteThread();
            queueLibraryMessages(false);
            written = burn_drive_wrote_well(drive) == 1;
            // The last poll may have come before the final sectors, so a good write is closed with
            // a full report.
            if (progress && written)
                progress(Phase::Writing, total, total);
        } else {
            error = QStringLiteral("the drive cannot write this medium: ")
                + QString::fromLocal8Bit(reasons);
        }
        // Written, cancelled and refused media all pass here; for that reason the returns come
        // only after these calls.
        burn_write_opts_free(writeOptions);
        burn_source_free(source);
        burn_track_free(track);
        burn_session_free(session);
        burn_disc_free(disc);
        // Tested before the write result, because a cancelled write also looks like a failed one.
        // An abort that comes after the last poll still stops here, before the comparison.
        if (cancelled || abort.load())
            return WriteResult::Cancelled;
        if (!written) {
            // A refused medium has already set its own reason, which is kept.
            if (error.isEmpty())
                error = QStringLiteral("writing the disc failed");
            return WriteResult::WriteError;
        }
    }
    if (beforeCompare())
        beforeCompare()(request.Drive);
    return compareFromDrive(request, progress, abort, error);
}

} // namespace albumen::disc
