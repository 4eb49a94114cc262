#include "platform/scan/SaneScanner.h"

#include "platform/files/SafeFileWriter.h"
#include "platform/system/WorkerPool.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace albumen::SaneScanner {

namespace {

// SANE is not reentrant: one user at a time, each between its own init and exit.
std::mutex g_saneLock;

struct DeviceList {
    std::mutex lock;
    std::condition_variable ready;
    bool started = false;
    bool done = false;
    QStringList devices;
    // The search thread, joined by StopEnumeration; guarded by its own lock so that a
    // join never holds `lock`, which the thread needs to finish.
    std::mutex workerLock;
    std::thread worker;
    bool stopHooked = false;
    std::vector<std::function<void()>> waiting; // told when the running search ends
    std::function<void()> beforeSearch; // tests only
    // The search was left running by StopEnumeration (a backend that does not answer).
    bool searchLeftBehind = false;
};

// How long the application's end waits for a search: a network scanner that is gone can
// hold the library's search for minutes.
constexpr std::chrono::milliseconds kSearchStopWait{2000};

// Never destroyed: a search thread may outlive main() when no application joined it, and
// it must not find its list gone (nor may a joinable thread object be destroyed).
DeviceList& deviceList()
{
    static DeviceList* list = new DeviceList;
    return *list;
}

// The search must be over before the application object goes: its completion callback
// posts to the application, and a thread still inside the scanner library while the
// process tears down its libraries crashes at exit. Quitting the event loop joins it, and
// so does the application's destructor for programs that never ran one (its post
// routines run while the application object still exists).
void stopAtApplicationEnd()
{
    StopEnumeration();
    // A later application object (tests make several) hooks again.
    DeviceList& list = deviceList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.stopHooked = false;
}

void hookStopToApplication(DeviceList& list)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || list.stopHooked)
        return;
    list.stopHooked = true;
    qAddPostRoutine(&stopAtApplicationEnd);
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &StopEnumeration,
        Qt::DirectConnection);
}

class SaneSession {
public:
    SaneSession() { ok_ = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; }
    ~SaneSession()
    {
        if (ok_)
            sane_exit();
    }
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Sets an option by its name where the device has it; devices without it keep their own.
void setOption(SANE_Handle handle, const char* name, const char* text, int number)
{
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (!d)
            return;
        if (!d->name || std::strcmp(d->name, name) != 0 || !SANE_OPTION_IS_SETTABLE(d->cap))
            continue;
        if (d->type == SANE_TYPE_STRING && text) {
            std::vector<char> value(std::max<std::size_t>(d->size, std::strlen(text) + 1), 0);
            std::strcpy(value.data(), text);
            sane_control_option(handle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
        } else if (d->type == SANE_TYPE_INT) {
            SANE_Int value = number;
            sane_control_option(handle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
        } else if (d->type == SANE_TYPE_FIXED) {
            SANE_Word value = SANE_FIX(double(number));
            sane_control_option(handle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
        }
        return;
    }
}

QString statusText(SANE_Status status)
{
    return QString::fromLocal8Bit(sane_strstatus(status));
}

} // namespace

void StartEnumeration(std::function<void()> onDone)
{
    DeviceList& list = deviceList();
    std::function<void()> beforeSearch;
    {
        std::unique_lock<std::mutex> guard(list.lock);
        if (list.started) {
            if (!list.done) {
                // asked again while the search runs (the editor asks Available() first):
                // the caller is told when it ends, too
                if (onDone)
                    list.waiting.push_back(std::move(onDone));
                return;
            }
            guard.unlock();
            if (onDone)
                onDone();
            return;
        }
        list.started = true;
        if (onDone)
            list.waiting.push_back(std::move(onDone));
        beforeSearch = list.beforeSearch;
        hookStopToApplication(list);
    }
    std::lock_guard<std::mutex> workerGuard(list.workerLock);
    if (list.worker.joinable())
        list.worker.join(); // the previous search of a reset list, long over
    try {
        list.worker = std::thread([beforeSearch] {
            if (beforeSearch)
                beforeSearch();
            QStringList names;
            {
                std::lock_guard<std::mutex> sane(g_saneLock);
                SaneSession session;
                const SANE_Device** devices = nullptr;
                if (session.ok() && sane_get_devices(&devices, SANE_TRUE) == SANE_STATUS_GOOD
                    && devices)
                    for (int i = 0; devices[i]; ++i)
                        names << QString::fromLocal8Bit(devices[i]->name);
            }
            DeviceList& list = deviceList();
            std::vector<std::function<void()>> waiting;
            {
                std::lock_guard<std::mutex> guard(list.lock);
                list.devices = names;
                list.done = true;
                waiting.swap(list.waiting);
            }
            list.ready.notify_all();
            for (const auto& done : waiting)
                done();
            const std::lock_guard<std::mutex> guard(list.lock);
            if (list.searchLeftBehind) {
                list.searchLeftBehind = false;
                WorkerPool::LeftBehindEnded();
            }
        });
    } catch (const std::system_error&) {
        // The system lets no thread start: the search finds nothing, and says so at once
        // rather than never.
        std::vector<std::function<void()>> waiting;
        {
            const std::lock_guard<std::mutex> guard(list.lock);
            list.devices.clear();
            list.done = true;
            waiting.swap(list.waiting);
        }
        list.ready.notify_all();
        for (const auto& done : waiting)
            done();
    }
}

void StopEnumeration()
{
    DeviceList& list = deviceList();
    std::lock_guard<std::mutex> workerGuard(list.workerLock);
    // The completion callback may end the program's last window; the thread cannot join
    // itself.
    if (!list.worker.joinable() || list.worker.get_id() == std::this_thread::get_id())
        return;
    {
        std::unique_lock<std::mutex> guard(list.lock);
        if (!list.ready.wait_for(guard, kSearchStopWait, [&list] { return list.done; })) {
            // Left to end by itself; the program's end does not take the library down under
            // it while it is counted.
            list.searchLeftBehind = true;
            WorkerPool::CountLeftBehind();
            guard.unlock();
            list.worker.detach();
            return;
        }
    }
    list.worker.join();
}

bool EnumerationRunning()
{
    DeviceList& list = deviceList();
    std::lock_guard<std::mutex> workerGuard(list.workerLock);
    return list.worker.joinable();
}

void SetBeforeSearchForTests(std::function<void()> hook)
{
    DeviceList& list = deviceList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.beforeSearch = std::move(hook);
}

bool WaitForDevices(int milliseconds)
{
    StartEnumeration();
    DeviceList& list = deviceList();
    std::unique_lock<std::mutex> guard(list.lock);
    return list.ready.wait_for(
        guard, std::chrono::milliseconds(milliseconds), [&list] { return list.done; });
}

QStringList Devices()
{
    DeviceList& list = deviceList();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.devices;
}

bool Available()
{
    StartEnumeration();
    return !Devices().isEmpty();
}

void ResetForTests()
{
    WaitForDevices(30000);
    StopEnumeration();
    DeviceList& list = deviceList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.started = list.done = false;
    list.devices.clear();
    list.waiting.clear();
}

bool SelectSource(QWidget* parent, Source& source, const std::function<void(QDialog&)>& translate)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmScanSource"));
    dialog.setWindowTitle(QStringLiteral("Scanner"));
    auto* layout = new QFormLayout(&dialog);
    const auto label = [&dialog](const char* name, const char* text) {
        auto* caption = new QLabel(QString::fromLatin1(text), &dialog);
        caption->setObjectName(QString::fromLatin1(name));
        return caption;
    };
    auto* devices = new QComboBox(&dialog);
    devices->setObjectName(QStringLiteral("cbDevice"));
    devices->addItems(Devices());
    QLabel* labDevice = label("labDevice", "&Scanner:");
    labDevice->setBuddy(devices);
    layout->addRow(labDevice, devices);
    layout->addRow(label("labMode", "Mode:"), label("labModeValue", "Colour, 300 dpi"));
    auto* buttons = new QDialogButtonBox(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (translate)
        translate(dialog);
    if (devices->count() == 0 || dialog.exec() != QDialog::Accepted)
        return false;
    source.Device = devices->currentText();
    return true;
}

bool Acquire(const Source& source, const QString& fileName, std::atomic<int>& position,
    std::atomic<bool>& stop, QString& error)
{
    std::lock_guard<std::mutex> sane(g_saneLock);
    SaneSession session;
    if (!session.ok()) {
        error = QStringLiteral("SANE could not be started");
        return false;
    }
    SANE_Handle handle = nullptr;
    SANE_Status status = sane_open(source.Device.toLocal8Bit().constData(), &handle);
    if (status != SANE_STATUS_GOOD) {
        error = statusText(status);
        return false;
    }
    struct Closer {
        SANE_Handle h;
        ~Closer()
        {
            sane_cancel(h);
            sane_close(h);
        }
    } closer{handle};
    setOption(handle, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR, 0);
    setOption(handle, SANE_NAME_SCAN_RESOLUTION, nullptr, 300);
    status = sane_start(handle);
    if (status != SANE_STATUS_GOOD) {
        error = statusText(status);
        return false;
    }
    SANE_Parameters p;
    status = sane_get_parameters(handle, &p);
    if (status != SANE_STATUS_GOOD) {
        error = statusText(status);
        return false;
    }
    if (p.depth != 8 || (p.format != SANE_FRAME_RGB && p.format != SANE_FRAME_GRAY)
        || p.pixels_per_line <= 0 || p.bytes_per_line <= 0) {
        error = QStringLiteral("unsupported scan format");
        return false;
    }
    QByteArray data;
    if (p.lines > 0)
        data.reserve(qsizetype(p.lines) * p.bytes_per_line);
    std::vector<SANE_Byte> buffer(65536);
    for (;;) {
        if (stop.load()) {
            error = QStringLiteral("cancelled");
            return false;
        }
        SANE_Int read = 0;
        status = sane_read(handle, buffer.data(), SANE_Int(buffer.size()), &read);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD) {
            error = statusText(status);
            return false;
        }
        data.append(reinterpret_cast<const char*>(buffer.data()), read);
        if (p.lines > 0)
            position.store(int(qint64(data.size()) * 100 / (qint64(p.lines) * p.bytes_per_line)));
    }
    const int lines = int(data.size() / p.bytes_per_line);
    if (lines <= 0) {
        error = QStringLiteral("empty scan");
        return false;
    }
    QImage image(p.pixels_per_line, lines, QImage::Format_RGB32);
    if (image.isNull()) {
        error = QStringLiteral("out of memory");
        return false;
    }
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    for (int y = 0; y < lines; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(data.constData())
            + qsizetype(y) * p.bytes_per_line;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < p.pixels_per_line; ++x, in += channels)
            out[x] = channels == 3 ? qRgb(in[0], in[1], in[2]) : qRgb(in[0], in[0], in[0]);
    }
    QByteArray bytes;
    QBuffer encoded(&bytes);
    encoded.open(QIODevice::WriteOnly);
    if (!image.save(&encoded, "BMP") || !SafeFileWriter::writeFile(fileName, bytes, &error)) {
        if (error.isEmpty())
            error = QStringLiteral("scan file not written");
        return false;
    }
    position.store(100);
    return true;
}

} // namespace albumen::SaneScanner
