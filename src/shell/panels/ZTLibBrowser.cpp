/*
 * Collects library items from the source lines, shows their thumbnails in a grid and records the
 * one picked. Popup calls PreparePopup, which resets the last choice, calls Fill and sizes the
 * window; the base class then runs the drop-down until Choose or a cancel closes it. Fill rebuilds
 * m_items and the layout values, and each list row carries an index into m_items, through which
 * the delegate finds its picture and Choose its item. ReadItem is separate: it takes an item's
 * "container|entry" text and opens that entry again.
 */
#include "shell/panels/ZTLibBrowser.h"

#include "foundation/files/ChunkMgr.h"
#include "foundation/files/ZTFileStream.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "imaging/photo/ImageFileFormats.h"
#include "platform/bitmap/Bitmap32.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace albumen {
namespace {

// Side of the picture assumed when the first item has none; with kCellMargin it gives the 68 x 68
// cell that Fill starts from.
constexpr int kNoneSide = 64;
constexpr int kCellMargin = 4;
constexpr int kItemBorder = 2;
// Width at which the message wraps. The painting and messageSize must measure with the same area
// and flags, or the text would not fit the panel.
constexpr int kMessageArea = 300;

// Draws each thumbnail centred in its cell with a frame round the current item; the list's
// own drawing (captions, icons) is left out.
class ThumbDelegate : public QStyledItemDelegate {
public:
    ThumbDelegate(const TZTLibBrowser& picker, QObject* parent)
        : QStyledItemDelegate(parent),
          m_picker(picker)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        painter->fillRect(option.rect, Qt::white);
        const int row = index.data(Qt::UserRole).toInt();
        const auto& items = m_picker.ItemList();
        // An item without a picture is still listed; its cell just stays white.
        if (row >= 0 && row < int(items.size()) && !items[size_t(row)]->Bitmap.isNull()) {
            const QImage& picture = items[size_t(row)]->Bitmap;
            // A 64-pixel picture in a 68-pixel cell starts 2 pixels in: (68 - 64) / 2.
            const QPoint at(option.rect.x() + (option.rect.width() - picture.width()) / 2,
                option.rect.y() + (option.rect.height() - picture.height()) / 2);
            painter->drawImage(at, picture);
        }
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
            QPen pen(option.palette.color(QPalette::Highlight), kItemBorder);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // The pen is two pixels wide and straddles the rectangle's edge, so the inset of 1
            // keeps the whole stroke inside the cell: in a 68-pixel cell the edges lie at 1 and 67
            // and the stroke covers 0 to 68.
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        }
    }

    // One size for all items, as setUniformItemSizes on the list requires.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return m_picker.CellSize();
    }

private:
    const TZTLibBrowser& m_picker;
};

// The message shown instead of the list when nothing was found.
class MessagePanel : public QWidget {
public:
    MessagePanel(const TZTLibBrowser& picker, QWidget* parent) : QWidget(parent), m_picker(picker)
    {
        // Without this a child widget would not paint its Window colour, and the white set below
        // would not show.
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect measured = fontMetrics().boundingRect(QRect(0, 0, kMessageArea, kMessageArea),
            Qt::AlignHCenter | Qt::TextWordWrap, m_picker.MessageText);
        // The centred text is moved so that its measured box begins at (8, 8). A text 120 wide is
        // measured at x = 90 within the 300 area and so moves left by 82.
        painter.drawText(measured.translated(8 - measured.x(), 8 - measured.y()),
            Qt::AlignHCenter | Qt::TextWordWrap, m_picker.MessageText);
    }

private:
    const TZTLibBrowser& m_picker;
};

// The name may fill its whole field without a closing zero, so the length is bounded by the
// field's size.
QString entryNameOf(const TLibEntryHeader& entry)
{
    return QString::fromLatin1(entry.Name, int(qstrnlen(entry.Name, sizeof entry.Name)));
}

} // namespace

QImage LibBrowserNoneBitmap(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0x21, 0x5A, 0xAD));
    // A one-pixel pen draws a rectangle one pixel larger than the size given, hence the -1: at 64
    // the frame covers pixels 0 to 63.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    painter.setPen(Qt::black);
    const int w = size.width();
    const int h = size.height();
    painter.drawLine(3, 3, w - 5, h - 5);
    painter.drawLine(w - 3, 3, 3, h - 3);
    return image;
}

TZTLibBrowser::TZTLibBrowser(QWidget* parent) : TfmDropDown(parent)
{
    setObjectName(QStringLiteral("ZTLibBrowser"));
    auto* layout = new QVBoxLayout(this);
    // This one-pixel margin on each side is the 2 that PreparePopup adds to the width and height.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    ELV = new QListWidget(this);
    ELV->setObjectName(QStringLiteral("ELV"));
    ELV->setViewMode(QListView::IconMode);
    ELV->setFlow(QListView::LeftToRight);
    ELV->setWrapping(true);
    ELV->setMovement(QListView::Static);
    ELV->setResizeMode(QListView::Adjust);
    ELV->setUniformItemSizes(true);
    ELV->setSpacing(0);
    ELV->setFrameShape(QFrame::NoFrame);
    ELV->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ELV->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ELV->setSelectionMode(QAbstractItemView::SingleSelection);
    ELV->setItemDelegate(new ThumbDelegate(*this, ELV));
    QPalette colours = ELV->palette();
    colours.setColor(QPalette::Base, Qt::white);
    ELV->setPalette(colours);
    // The filter sees Enter before the list does, so the key picks an item instead of being
    // handled by the view.
    ELV->installEventFilter(this);
    connect(ELV, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem* item) { Choose(item->data(Qt::UserRole).toInt()); });
    layout->addWidget(ELV);
    Panel = new MessagePanel(*this, this);
    Panel->setObjectName(QStringLiteral("Panel"));
    // The list and the panel share the layout; PreparePopup shows one and hides the other.
    Panel->hide();
    layout->addWidget(Panel);
    resize(309, 265);
}

TZTLibBrowser::~TZTLibBrowser() = default;

bool TZTLibBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ELV && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QListWidgetItem* item = ELV->currentItem())
                Choose(item->data(Qt::UserRole).toInt());
            // Enter is swallowed even when there is no current item, so it goes no further than
            // the list.
            return true;
        }
    }
    return TfmDropDown::eventFilter(watched, event);
}

// An index out of range is ignored and leaves the picker open. ChosenItem points into m_items, so
// it is good only until the next Fill or the end of the picker; a caller that needs the item
// longer must copy it.
void TZTLibBrowser::Choose(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    ChosenItem = m_items[size_t(index)].get();
    Chosen = true;
    CloseUp();
}

// The reference stays valid while more items are added, because the vector holds pointers and
// growing it does not move the items themselves.
TZTLibBrowserItem& TZTLibBrowser::addItem(const QString& text)
{
    m_items.push_back(std::make_unique<TZTLibBrowserItem>());
    m_items.back()->Text = text;
    return *m_items.back();
}

// Decodes the picture at the stream's present position and then goes back there, whether or not
// the decoding succeeded.
void TZTLibBrowser::readThumb(TZTFileStream& stream, TZTLibBrowserItem& item)
{
    TChunkMgr& chunks = stream.ChunkMgr();
    const qint64 start = stream.Position();
    try {
        Bitmap32 picture;
        chunks.ReadImage(picture);
        if (!picture.empty()) {
            QImage image = picture.image();
            if (Options & lboMirrorThumbs)
                image = image.mirrored(true, false);
            item.Bitmap = image;
        }
    } catch (const std::exception&) {
        // a damaged picture leaves the item without one
    }
    stream.Seek(start);
}

// Expects the reader to stand at an entry header. The item is added before any picture is looked
// for, so an entry without a usable thumbnail is listed all the same.
void TZTLibBrowser::readEntry(TZTLibReader& reader, const QString& file)
{
    TChunkMgr& chunks = reader.ChunkMgr();
    // A size that is negative or runs past the file raises here and ends the reading.
    const TLibEntryHeader entry = TZTLibReader::ReadEntryHeader(chunks);
    // Taken after the header has been read, so Size counts only the data behind it. The search
    // below must not pass this point, or it would read into the next entry.
    const qint64 payloadEnd = reader.Position() + entry.Size;
    TZTLibBrowserItem& item = addItem(file + u'|' + entryNameOf(entry));
    item.EntryName = entryNameOf(entry);
    // The owner's callback replaces the search: it gets the stream just behind the entry header
    // and no "THUM" chunk is read here.
    if (OnItem) {
        OnItem(*this, item, reader);
        return;
    }
    // Goes on only while 8 more bytes fit in the entry. With ThumbChunks at 2, a "THUM" chunk in
    // third place is not found.
    for (int i = 0; i < ThumbChunks && reader.Position() + 8 <= payloadEnd; ++i) {
        if (!chunks.ReadChunkHeader() || reader.Position() + chunks.Header.Size > payloadEnd)
            return; // a chunk larger than its entry: no picture
        const qint64 next = reader.Position() + chunks.Header.Size;
        // The first "THUM" chunk ends the search even when it is too large to decode.
        if (TChunkMgr::SameId(chunks.Header.Id, "THUM")) {
            if (chunks.Header.Size <= MaxThumbBytes)
                readThumb(reader, item);
            return;
        }
        reader.Seek(next);
    }
}

// Lists all entries when the entry name is empty, otherwise the first one whose name matches in
// any case. Items keep the path as it was written in the source line, not the native one; ReadItem
// expands it again.
void TZTLibBrowser::addContainer(const QString& file, const QString& entryName)
{
    const QString native = ExpandToNativePath(file);
    TZTLibReader reader(native);
    reader.EnumEntries(QString(), [&](TZTLibReader& r, const QString&, bool& stop) {
        if (!entryName.isEmpty()) {
            if (entryNameOf(r.Entry()).compare(entryName, Qt::CaseInsensitive) != 0)
                return;
            // Set before the entry is read, so a later entry of the same name is not listed as a
            // second item.
            stop = true;
        }
        readEntry(r, file);
    });
}

void TZTLibBrowser::addFile(const QString& path)
{
    if (!path.contains(QStringLiteral(".data"), Qt::CaseInsensitive)) {
        TZTFileStream stream(ExpandToNativePath(path), TZTFileMode::ReadDenyWrite);
        TZTLibBrowserItem& item = addItem(path);
        // A plain file gets its picture only from this callback; without one its cell stays empty.
        if (OnItem)
            OnItem(*this, item, stream);
        return;
    }
    // A template description: its picture is the ".thumb" beside it.
    const QString native = ExpandToNativePath(path);
    const QFileInfo info(native);
    // Only the last suffix is dropped: "a.b.data" looks for "a.b.thumb", in any case of letters.
    const QString thumb = FindPathIgnoringCase(
        info.dir().filePath(info.completeBaseName() + QStringLiteral(".thumb")));
    // A description without its thumbnail file is not listed at all, unlike one whose thumbnail
    // merely fails to decode.
    if (!QFileInfo::exists(thumb))
        return;
    TZTLibBrowserItem& item = addItem(path);
    const QSize size = ImageSizeOfFile(thumb);
    // The size is read first so that a huge picture is never decoded. The limit is 4,194,304
    // pixels: 2048 x 2048 passes, 2049 x 2048 does not. The product is taken in 64 bits so it
    // cannot overflow.
    if (size.isValid() && qint64(size.width()) * size.height() <= qint64(1) << 22) {
        try {
            item.Bitmap = DecodeImageFile(thumb, ImageKind::Jpeg).toImage();
        } catch (const std::exception&) {
        }
    }
    // A failure to open the description or in the callback is dropped here, so the item and any
    // picture already decoded stay.
    if (OnItem) {
        try {
            TZTFileStream stream(native, TZTFileMode::ReadDenyWrite);
            OnItem(*this, item, stream);
        } catch (const std::exception&) {
        }
    }
}

// Takes the size of the first item's picture, because the new item becomes the first and Fill
// derives every cell from the first. It must therefore run after all sources have been read.
void TZTLibBrowser::insertNoneItem()
{
    auto none = std::make_unique<TZTLibBrowserItem>();
    none->Kind = 1;
    QSize size(kNoneSide, kNoneSide);
    if (!m_items.empty() && !m_items.front()->Bitmap.isNull())
        size = m_items.front()->Bitmap.size();
    none->Bitmap = LibBrowserNoneBitmap(size);
    m_items.insert(m_items.begin(), std::move(none));
}

// Discards the previous items and reads all sources again, which leaves any pointer to an old item
// invalid; PreparePopup clears ChosenItem before it calls this.
void TZTLibBrowser::Fill(int columns, int rows)
{
    ELV->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list goes first: its rows hold indexes into m_items and must not outlive them.
    ELV->clear();
    m_items.clear();
    m_columns = m_visibleRows = 0;
    m_scrollBar = false;
    const int scrollBarWidth = ELV->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ELV);
    m_cell = QSize(68, 68);
    // The size reported when nothing is found. Four columns and a 16-pixel scroll bar give 4 * 68
    // + 16 + 3 = 291 by 68.
    m_client = QSize(m_cell.width() * std::max(1, columns) + scrollBarWidth + 3, m_cell.height());

    for (const QString& line : Items) {
        if (line.trimmed().isEmpty())
            continue;
        try {
            // In library mode the whole line is a container path, so "*" and "|" have no special
            // meaning in it.
            if (LibraryMode) {
                addContainer(line, {});
            } else if (line.contains(u'*')) {
                const QString native = ToNativePath(ExpandVirtualPath(line));
                const QFileInfo pattern(native);
                // Only the file name part is a mask; the folder before it is taken literally.
                const QRegularExpression mask(
                    QRegularExpression::wildcardToRegularExpression(pattern.fileName()),
                    QRegularExpression::CaseInsensitiveOption);
                QDir folder(FindPathIgnoringCase(pattern.path()));
                QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
                names.sort(Qt::CaseInsensitive);
                for (const QString& name : names) {
                    if (name.startsWith(u'.') || !mask.match(name).hasMatch())
                        continue;
                    // Caught for each file, so one that cannot be read costs only itself and not
                    // the rest of the mask.
                    try {
                        addFile(folder.filePath(name));
                    } catch (const std::exception&) {
                    }
                }
            } else if (line.contains(u'|')) {
                const qsizetype bar = line.indexOf(u'|');
                addContainer(line.left(bar), line.mid(bar + 1));
            } else {
                addFile(line);
            }
        } catch (const std::exception& error) {
            // A damaged source ends its own reading; what was read so far stays.
            DebugLog(QStringLiteral("library picker: %1: %2")
                         .arg(line, QString::fromUtf8(error.what())));
        }
    }
    // Counts as an item like the others. With this option the list is never empty, and so the
    // message panel does not appear.
    if (Options & lboNoneItem)
        insertNoneItem();
    const int count = int(m_items.size());
    if (count == 0)
        return;
    if (count == 1)
        columns = 1;
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    m_columns = columns;
    // The product is widened so that large arguments cannot overflow. Four columns by three rows
    // hold 12 items; a 13th brings the scroll bar.
    m_scrollBar = qint64(columns) * rows < count;
    const QImage& first = m_items.front()->Bitmap;
    const QSize picture = first.isNull() ? QSize(kNoneSide, kNoneSide) : first.size();
    m_cell = picture + QSize(kCellMargin, kCellMargin);
    // Rounds up to whole rows and then caps: 7 items in 3 columns need (7 - 1) / 3 + 1 = 3 rows.
    // With 68-pixel cells and no scroll bar the client is then 205 by 204.
    m_visibleRows = std::min((count - 1) / columns + 1, rows);
    m_client = QSize((m_scrollBar ? scrollBarWidth : 0) + m_cell.width() * columns + 1,
        m_visibleRows * m_cell.height());

    ELV->setGridSize(m_cell);
    ELV->setIconSize(picture);
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(ELV);
        // The link from a row back to m_items, used by the delegate, the double-click and Enter.
        item->setData(Qt::UserRole, i);
        item->setSizeHint(m_cell);
        item->setToolTip(m_items[size_t(i)]->EntryName);
    }
    ELV->setVerticalScrollBarPolicy(m_scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    ELV->setFixedSize(m_client);
    // Makes the first item current, so Enter works at once.
    ELV->setCurrentRow(0);
}

QSize TZTLibBrowser::messageSize() const
{
    const QRect measured = fontMetrics().boundingRect(
        QRect(0, 0, kMessageArea, kMessageArea), Qt::AlignHCenter | Qt::TextWordWrap, MessageText);
    // 16 is the 8-pixel margin on both sides that the panel's painting leaves.
    return measured.size() + QSize(16, 16);
}

QPoint TZTLibBrowser::PreparePopup(QWidget* control, const QPoint& point, int columns, int rows)
{
    Chosen = false;
    // Must come before Fill, which destroys the item this may still point to.
    ChosenItem = nullptr;
    // Without a control the point is already in screen coordinates.
    QPoint at = control ? control->mapToGlobal(point) : point;
    Fill(columns, rows);
    if (m_items.empty() && (Options & lboMessage)) {
        ELV->hide();
        Panel->show();
        Panel->setFixedSize(messageSize());
        setFixedSize(Panel->width() + 2, Panel->height() + 2);
    } else {
        Panel->hide();
        ELV->show();
        setFixedSize(ELV->width() + 2, ELV->height() + 2);
    }
    // No screen is found when the point lies outside all of them; the control's own screen then
    // serves.
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen && control)
        screen = control->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const int right = area.x() + area.width();
        if (at.x() + width() > right)
            at.setX(right - width() - 16);
    }
    return at;
}

bool TZTLibBrowser::Popup(QWidget* control, const QPoint& point, int columns, int rows)
{
    const QPoint at = PreparePopup(control, point, columns, rows);
    TfmDropDown::Popup(control ? control->window() : nullptr, at.x(), at.y());
    // Chosen was cleared in PreparePopup and is set only by Choose, so a cancelled picker answers
    // false.
    return Chosen;
}

bool TZTLibBrowser::ReadItem(
    const QString& text, const QByteArray& kind, const QByteArray& dataKind)
{
    // Closes the container of the previous call first, so a text without "|" or with nothing after
    // it leaves no reader open.
    Reader.reset();
    const qsizetype bar = text.indexOf(u'|');
    const QString name = bar >= 0 ? text.mid(bar + 1) : QString();
    if (name.isEmpty())
        return false;
    // Splits at the first "|", the same way Fill reads such a line. The reader is kept even when
    // the entry is not found, so callers must go by the result and not by whether Reader is set.
    Reader = std::make_unique<TZTLibReader>(ExpandToNativePath(text.left(bar)));
    return Reader->FindEntry(name, kind, dataKind);
}

} // namespace albumen
