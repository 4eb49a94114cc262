#pragma once

// The library item picker: a drop-down grid of thumbnails under a button (calendar styles,
// masks and frames of the properties panel). Its items come from "LIB " containers (every
// entry, or one entry by name), from files matching a mask or from single files; the
// thumbnails from the containers' "THUM" chunks, from a template's ".thumb" file or from
// the owner through OnItem. Double-click or Enter picks; Esc or a click outside cancels.

#include "controls/DropDown.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QIODevice;

namespace albumen {

class TZTFileStream;
class TZTLibReader;

struct TZTLibBrowserItem {
    int Kind = 0; // 0 an item, 1 the "none" item
    // "container|entry" for container entries, the path for files, empty for "none"
    QString Text;
    QString EntryName;
    QImage Bitmap;
};

// Options of the picker.
enum TZTLibBrowserOption : int {
    lboNoneItem = 1, // a "none" item first
    lboMessage = 2, // the message panel when nothing was found
    lboMirrorThumbs = 4, // container thumbnails mirrored left to right
};

class TZTLibBrowser : public TfmDropDown {
    Q_OBJECT

public:
    explicit TZTLibBrowser(QWidget* parent = nullptr);
    ~TZTLibBrowser() override;

    // Sources, one a line: a file mask (holds "*"), "container|entry", or a file. In
    // library mode every line is a container whose entries are all listed.
    QStringList Items;
    bool LibraryMode = false;
    int Options = 0;
    QString MessageText;
    // Called for each item added with the stream of its file (positioned after the entry
    // header for container entries); it supplies the thumbnail itself.
    std::function<void(TZTLibBrowser& picker, TZTLibBrowserItem& item, TZTFileStream& stream)>
        OnItem;
    // How many leading chunks of a container entry are searched for the thumbnail.
    int ThumbChunks = 2;

    bool Chosen = false;
    const TZTLibBrowserItem* ChosenItem = nullptr;
    // Left open by ReadItem at the entry's data; owned here.
    std::unique_ptr<TZTLibReader> Reader;

    // Drops down at the point (client coordinates of the control) and returns whether an
    // item was chosen.
    bool Popup(QWidget* control, const QPoint& point, int columns, int rows);
    // Everything Popup does before its modal loop: fills and sizes the picker and answers
    // the screen point it opens at.
    QPoint PreparePopup(QWidget* control, const QPoint& point, int columns, int rows);
    void Fill(int columns, int rows);
    // Opens the container of "container|entry" positioned at the entry (or at the chunk of
    // the data kind inside it); false for an empty entry name or an entry not found.
    bool ReadItem(const QString& text, const QByteArray& kind, const QByteArray& dataKind = {});

    const std::vector<std::unique_ptr<TZTLibBrowserItem>>& ItemList() const { return m_items; }
    // The list's layout after Fill.
    int Columns() const { return m_columns; }
    int VisibleRows() const { return m_visibleRows; }
    bool ScrollBarEnabled() const { return m_scrollBar; }
    QSize CellSize() const { return m_cell; }
    // The list's client size after Fill.
    QSize ListClientSize() const { return m_client; }
    // Picks the item as a double-click or Enter on it does.
    void Choose(int index);

    QListWidget* ELV = nullptr;
    QWidget* Panel = nullptr;

    // Thumbnail chunks larger than this are not decoded: the picker shows small pictures.
    static constexpr qint64 MaxThumbBytes = qint64(4) << 20;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TZTLibBrowserItem& addItem(const QString& text);
    void addFile(const QString& path);
    void addContainer(const QString& file, const QString& entryName);
    void readEntry(TZTLibReader& reader, const QString& file);
    void readThumb(TZTFileStream& stream, TZTLibBrowserItem& item);
    void insertNoneItem();
    QSize messageSize() const;

    std::vector<std::unique_ptr<TZTLibBrowserItem>> m_items;
    int m_columns = 0;
    int m_visibleRows = 0;
    bool m_scrollBar = false;
    QSize m_cell{68, 68};
    QSize m_client;
};

// The drawing of the "none" item: white, a one-pixel frame in (0x21, 0x5A, 0xAD) and a black
// cross.
QImage LibBrowserNoneBitmap(const QSize& size);

} // namespace albumen
