/*
 * Lists the installed outline font families and, when asked, draws each name in its own font.
 * RebuildList asks fontconfig for the families, applies the filter and stores with each item a
 * flag that the delegate reads to decide whether the name can be drawn in that font. The list is
 * rebuilt when the filter or the system's fonts change, keeping the selection by name. Signals
 * raised during a rebuild are held back by m_updating, and changed() is called once afterwards if
 * the selected name is gone.
 */
#include "controls/ZTFontComboBox.h"

#include "controls/ControlNumbers.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QStyledItemDelegate>

#include <fontconfig/fontconfig.h>

namespace albumen {
namespace {

// Stored as item data. A family without this flag has only symbols, so its name would be
// unreadable in its own font and is drawn in the list's font.
constexpr int kNotSymbolFont = 256;

class FontItemDelegate : public QStyledItemDelegate {
public:
    explicit FontItemDelegate(TZTFontComboBox* combo) : QStyledItemDelegate(combo), m_combo(combo)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // With own fonts the height is a fixed 18 pixels, as the rows differ in font; otherwise it
        // follows the list's font plus 2, and is at least 10.
        if (m_combo->UseFonts())
            size.setHeight(MulDiv(18, 96, 96));
        else
            size.setHeight(std::max(10, option.fontMetrics.height() + 2));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        const QString name = index.data(Qt::DisplayRole).toString();
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(
            option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        const QRect r = option.rect.adjusted(2, 0, -2, 0);
        QFont font = option.font;
        if (m_combo->UseFonts() && (m_combo->ItemFlags(index.row()) & kNotSymbolFont)) {
            font.setFamily(name);
            font.setPointSize(10);
        }
        painter->setFont(font);
        QColor pen = Qt::black;
        if (!(option.state & QStyle::State_Enabled))
            pen = Qt::gray;
        else if (selected)
            pen = option.palette.color(QPalette::HighlightedText);
        painter->setPen(pen);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        painter->restore();
    }

private:
    TZTFontComboBox* m_combo;
};

} // namespace

TZTFontComboBox::TZTFontComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setItemDelegate(new FontItemDelegate(this));
    connect(this, &QComboBox::currentIndexChanged, this, [this] { changed(); });
    // Choosing the current item again emits only activated, and a change from code only
    // currentIndexChanged, so both are connected. Picking another item emits both, so a handler
    // must accept repeated calls.
    connect(this, &QComboBox::activated, this, [this] { changed(); });
    connect(qApp, &QGuiApplication::fontDatabaseChanged, this, [this] { RebuildList(); });
    RebuildList();
}

QStringList TZTFontComboBox::OutlineFamilies()
{
    // fontconfig's own list of outline fonts: Qt's list would add the generic aliases
    // ("Sans Serif", "Monospace") and the secondary names of a font, which are no fonts.
    QStringList families;
    FcPattern* pattern = FcPatternBuild(nullptr, FC_OUTLINE, FcTypeBool, FcTrue, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A null configuration means fontconfig's current one. If the pattern or the object set could
    // not be made, the result is an empty list.
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
            continue;
        // The string belongs to the font set, so it is copied into a QString before the set is
        // destroyed below.
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
        if (!name.isEmpty() && !families.contains(name, Qt::CaseInsensitive))
            families.append(name);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    families.sort(Qt::CaseInsensitive);
    return families;
}

void TZTFontComboBox::RebuildList()
{
    const QString selected = currentText();
    // clear() and adding the first item to an empty box both change the current index; without
    // this flag they would reach OnChange as if they were real choices.
    m_updating = true;
    clear();
    for (const QString& family : OutlineFamilies()) {
        if (!m_filter.isEmpty() && !m_filter.contains(family, Qt::CaseInsensitive))
            continue;
        // Only a family whose sole writing system is Symbol loses the flag; one that also covers
        // Latin is still drawn in its own font.
        const bool symbol = QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol)
            && QFontDatabase::writingSystems(family).size() == 1;
        addItem(family, symbol ? 0 : kNotSymbolFont);
    }
    // The search ignores case and gives -1 when the family is no longer listed, which leaves the
    // box without a selection.
    setCurrentIndex(findText(selected, Qt::MatchFixedString));
    m_updating = false;
    if (currentText().compare(selected, Qt::CaseInsensitive) != 0)
        changed();
}

void TZTFontComboBox::SetFontName(const QString& name)
{
    if (name == currentText())
        return;
    // This is not silent: a change of index fires OnChange through currentIndexChanged. A name
    // that differs only in case finds the same row and fires nothing.
    setCurrentIndex(findText(name, Qt::MatchFixedString)); // ignoring case; -1 when absent
}

void TZTFontComboBox::SetFilter(const QStringList& names)
{
    m_filter = names;
    RebuildList();
}

void TZTFontComboBox::SetUseFonts(bool use)
{
    m_useFonts = use;
    // New item heights for the open list too.
    setItemDelegate(new FontItemDelegate(this));
}

int TZTFontComboBox::ItemFlags(int index) const
{
    // An index without an item yields no data, which reads as 0.
    return itemData(index).toInt();
}

void TZTFontComboBox::changed()
{
    if (!m_updating)
        Fire(OnChange, this);
}

} // namespace albumen
