#include "controls/WindowReport.h"

#include "controls/CustomSpinEdit.h"
#include "controls/ImageList.h"
#include "controls/ZTCustomComboEdit.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolbarButton.h"
#include "controls/templates/TemplateBox.h"
#include "foundation/ui/AccessKeys.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/WatchedWidget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

namespace albumen {
namespace {

// The default delegate's reading of an item (text, icon, font, alignment), which is how
// the style lays the item out; custom delegates draw into the same rectangles.
class ItemProbe : public QStyledItemDelegate {
public:
    void Read(QStyleOptionViewItem* option, const QModelIndex& index) const
    {
        initStyleOption(option, index);
    }
};

QString WithoutMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

// The access key a caption marks with "&", lower case, or none.
QChar AccessKey(const QString& text)
{
    const qsizetype at = AccessKeyMarkedAt(text);
    return at < 0 ? QChar() : text.at(at + 1).toLower();
}

QString Path(const QWidget* widget, const QWidget* window)
{
    QStringList parts;
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget())
        parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
    return parts.join(QLatin1Char('/'));
}

// The part of the window a widget can draw in: its own rectangle cut by every parent's.
QRect VisibleArea(const QWidget* widget, const QWidget* window)
{
    QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        area &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return area & window->rect();
}

// The page a widget belongs to: the nearest tab or wizard page (a child of a stacked
// widget), else the window.
const QWidget* PageOf(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (qobject_cast<const QStackedWidget*>(w->parentWidget()))
            return w;
    return window;
}

// A box a person types or chooses a value in: the kind of control a form's captions stand
// beside. A box within a box (a combo box's line) is its box's part.
bool IsBox(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const TZTCustomComboEdit*>(widget);
}

bool IsOuterBox(const QWidget* widget, const QWidget* window)
{
    if (!IsBox(widget))
        return false;
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (IsBox(w))
            return false;
    return true;
}

// The form a caption belongs to: its group box, else its tab or wizard page, else the window.
const QWidget* FormOf(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (qobject_cast<const QGroupBox*>(w)
            || qobject_cast<const QStackedWidget*>(w->parentWidget()))
            return w;
    return window;
}

// Where a text holds something that reads from left to right in every language: a file or
// folder path ("/tmp/x/disc.iso", "C:\\Books", "{home}\\Trip.bri"), a web or FTP address,
// an e-mail address.
QList<QPair<int, int>> LeftToRightData(const QString& text)
{
    static const QRegularExpression data(
        QStringLiteral(
            R"((?:[a-z][a-z0-9+.-]*://|www\.)[^\s"<>]+)"
            R"(|[\w.%+-]+@[\w-]+(?:\.[\w-]+)+)"
            R"(|(?<![\w.:/\\])(?:[A-Za-z]:|\{\w+\}|~)?(?:[/\\][^\s/\\"<>|*?]+){2,}[/\\]?)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<QPair<int, int>> runs;
    for (auto it = data.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        runs << qMakePair(int(match.capturedStart()), int(match.capturedLength()));
    }
    return runs;
}

bool RightToLeftLetter(QChar c)
{
    return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
}

// The characters of a run of left-to-right data, laid out as a widget lays out its text
// (one paragraph in `direction`), must stand from left to right on the screen: in a
// right-to-left paragraph a path's leading "/" or an address's trailing "/" goes to the
// other end. Letters of a right-to-left script inside the data read their own way, and so
// do the signs next to them. Gives the data as it is shown when it is out of order.
std::optional<QString> OutOfOrder(const QString& text, const QPair<int, int>& run,
    Qt::LayoutDirection direction, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return std::nullopt;
    }
    line.setLineWidth(1e6);
    layout.endLayout();
    const int end = run.first + run.second;
    std::optional<qreal> last;
    bool out = false;
    QList<QPair<qreal, QChar>> shown;
    for (int i = run.first; i < end; ++i) {
        const QChar c = text.at(i);
        const bool between = (i > run.first && RightToLeftLetter(text.at(i - 1)))
            || (i + 1 < end && RightToLeftLetter(text.at(i + 1)));
        if (RightToLeftLetter(c) || c.category() == QChar::Other_Format
            || (between && !c.isLetterOrNumber()))
            continue;
        const QList<QGlyphRun> glyphs = layout.glyphRuns(i, 1);
        if (glyphs.isEmpty() || glyphs.first().positions().isEmpty())
            continue;
        const qreal x = glyphs.first().positions().first().x();
        if (last && x < *last)
            out = true;
        last = x;
        shown << qMakePair(x, c);
    }
    if (!out)
        return std::nullopt;
    // The data as a reader sees it, from left to right.
    std::stable_sort(
        shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString seen;
    for (const auto& [x, c] : shown)
        seen += c;
    return seen;
}

// The direction a field lays its text out in, which is its text's first letter's rather
// than the field's own. Where a click would put the cursor tells: at the left end the
// text's start if it reads from left to right.
Qt::LayoutDirection FieldDirection(const QLineEdit* field)
{
    const int y = field->height() / 2;
    const auto at = [&](int x) {
        return field->inputMethodQuery(Qt::ImCursorPosition, QPointF(x, y)).toInt();
    };
    return at(2) <= at(field->width() - 3) ? Qt::LeftToRight : Qt::RightToLeft;
}

class Inspection {
public:
    explicit Inspection(QWidget* window) : m_window(window) {}

    QStringList Run()
    {
        Add(QStringLiteral("window"), m_window, m_window->windowTitle());
        Add(QStringLiteral("text"), m_window, m_window->windowTitle());
        // The window manager reads a title in the direction of its first letter.
        Order(m_window, m_window->windowTitle(),
            m_window->windowTitle().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        if (auto* menu = qobject_cast<QMenu*>(m_window))
            Actions(menu, menu->actions());
        // A dialog open over the window is a child of it, but a window of its own.
        const auto children = m_window->findChildren<QWidget*>();
        for (QWidget* w : children)
            if (w->window() == m_window && w->isVisibleTo(m_window) && !w->size().isEmpty())
                Look(w);
        ReportKeys();
        ReportSameLabels();
        ReportColumns();
        return m_lines;
    }

private:
    // A menu's entry, named after its action, where a click would choose it.
    void AddAction(const QWidget* owner, const QAction* action, const QRect& place)
    {
        const QString text = WithoutMnemonic(action->text());
        if (text.isEmpty())
            return;
        const QString name = action->menu() && !action->menu()->objectName().isEmpty()
            ? action->menu()->objectName()
            : action->objectName();
        Add(QStringLiteral("text"), owner, text, QString(),
            {name, owner->mapToGlobal(place.center())});
        Order(owner, text, PainterDirection(), {name, owner->mapToGlobal(place.center())});
    }

    void Add(const QString& kind, const QWidget* widget, const QString& text,
        const QString& detail = QString(), const QPair<QString, QPoint>& entry = {},
        std::optional<QPoint> at = std::nullopt)
    {
        if (text.isEmpty() && kind == QLatin1String("text"))
            return;
        QJsonObject line{{QStringLiteral("kind"), kind},
            {QStringLiteral("window"), m_window->windowTitle()},
            {QStringLiteral("form"), m_window->objectName()},
            {QStringLiteral("widget"),
                entry.first.isEmpty() ? Path(widget, m_window)
                                      : Path(widget, m_window) + u'/' + entry.first},
            {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
            {QStringLiteral("text"), text}};
        if (!detail.isEmpty())
            line.insert(QStringLiteral("detail"), detail);
        // Where a person would click the widget, for scenarios that press it in any language.
        const QPoint centre = at    ? *at
            : entry.first.isEmpty() ? widget->mapToGlobal(widget->rect().center())
                                    : entry.second;
        line.insert(QStringLiteral("x"), centre.x());
        line.insert(QStringLiteral("y"), centre.y());
        m_lines << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
    }
    void Cut(const QWidget* widget, const QString& text, int need, int have, const char* what)
    {
        Add(QStringLiteral("cut"), widget, text,
            QStringLiteral("%1 needs %2 px, has %3").arg(QLatin1String(what)).arg(need).arg(have));
    }
    void Key(const QWidget* widget, const QString& caption)
    {
        const QChar key = AccessKey(caption);
        if (!key.isNull())
            m_keys[key] << qMakePair(widget, WithoutMnemonic(caption));
    }
    // Paths and addresses in a text drawn in `direction` must read from left to right.
    void Order(const QWidget* widget, const QString& text, Qt::LayoutDirection direction,
        const QPair<QString, QPoint>& entry = {})
    {
        if (direction != Qt::RightToLeft)
            return;
        for (const auto& run : LeftToRightData(text))
            if (const auto seen = OutOfOrder(text, run, direction, widget->font()))
                Add(QStringLiteral("reversed"), widget, text,
                    QStringLiteral("\"%1\" shown as \"%2\"")
                        .arg(text.mid(run.first, run.second), *seen),
                    entry);
    }
    // What a widget's painter reads in: the program's direction, not the widget's own.
    static Qt::LayoutDirection PainterDirection() { return QGuiApplication::layoutDirection(); }

    // A text drawn in `inner` (window coordinates) must lie within what its parents show.
    void Within(const QWidget* widget, const QString& text, const QRect& inner)
    {
        const QRect area = VisibleArea(widget, m_window);
        if (!area.contains(inner))
            Add(QStringLiteral("cut"), widget, text,
                QStringLiteral("drawn at %1,%2 %3x%4 outside the shown %5,%6 %7x%8")
                    .arg(inner.x())
                    .arg(inner.y())
                    .arg(inner.width())
                    .arg(inner.height())
                    .arg(area.x())
                    .arg(area.y())
                    .arg(area.width())
                    .arg(area.height()));
    }

    void Look(QWidget* w)
    {
        if (auto* label = qobject_cast<QLabel*>(w))
            Label(label);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            Button(button);
        else if (auto* toolButton = qobject_cast<TZTToolbarButton*>(w))
            Picture(toolButton);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            Group(box);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            Combo(combo);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            Tabs(tabs);
        else if (auto* header = qobject_cast<QHeaderView*>(w))
            Headers(header);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            Items(view);
            IconColumns(view);
            Place(view);
        } else if (auto* box = qobject_cast<TZTCustomComboEdit*>(w)) {
            // A folder or file box draws its text itself (an editable one in its field).
            if (!box->Editable())
                Order(box, box->ShownText(), box->layoutDirection());
            Place(box);
        } else if (auto* templates = qobject_cast<TTemplateBox*>(w))
            Templates(templates);
        else if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* action : bar->actions()) {
                AddAction(bar, action, bar->actionGeometry(action));
                if (action->isVisible())
                    Key(bar, action->text());
            }
        // Fields and other views show no caption of their own: only their place. A spin
        // box's value comes with the unit the program writes after it.
        else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)
            || qobject_cast<QAbstractScrollArea*>(w)) {
            Place(w);
            if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
                Add(QStringLiteral("text"), w, spin->text());
            else if (auto* custom = qobject_cast<TCustomSpinEdit*>(w))
                Add(QStringLiteral("text"), w, custom->text());
            // What a person typed or chose is no caption: only the order it reads in.
            else if (auto* field = qobject_cast<QLineEdit*>(w))
                Order(field, field->displayText(), FieldDirection(field));
        }
        // A panel that paints its text itself (a status bar's) names it.
        else if (const QString shown = w->property("shownText").toString(); !shown.isEmpty()) {
            Add(QStringLiteral("text"), w, shown);
            Order(w, shown, PainterDirection());
        }
    }

    // A template box draws the captions under its pictures itself.
    void Templates(const TTemplateBox* box)
    {
        if (!box->CaptionVisible())
            return;
        for (int i = 0; i < box->ThumbCount(); ++i)
            if (const TZTTemplate* entry = box->Thumb(i)->Template())
                Add(QStringLiteral("text"), box, entry->Caption);
    }

    void Label(QLabel* label)
    {
        const QString text = label->text();
        if (text.trimmed().isEmpty())
            return;
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        const QString shown = rich ? text : WithoutMnemonic(text);
        Add(QStringLiteral("text"), label, shown);
        Order(label, rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : shown,
            label->layoutDirection());
        if (label->buddy())
            Key(label, text);
        if (label->hasScaledContents())
            return;
        const QRect contents = label->contentsRect();
        QSize need;
        if (label->wordWrap()) {
            need = QSize(contents.width(), label->heightForWidth(label->width()));
            if (need.height() > label->height())
                Cut(label, shown, need.height(), label->height(), "wrapped height");
            // A word longer than the line does not wrap: it runs out of the label.
            int word = 0;
            if (!rich)
                for (const QString& part : shown.split(QRegularExpression(QStringLiteral("\\s+"))))
                    word = std::max(word, label->fontMetrics().horizontalAdvance(part));
            if (word > contents.width() - 2 * label->margin())
                Cut(label, shown, word, contents.width() - 2 * label->margin(), "word width");
        } else {
            need = label->sizeHint();
            if (need.width() > label->width())
                Cut(label, shown, need.width(), label->width(), "width");
            else if (need.height() > label->height() + 1)
                Cut(label, shown, need.height(), label->height(), "height");
        }
        need = need.boundedTo(label->size());
        const QRect text_rect = QStyle::alignedRect(
            label->layoutDirection(), label->alignment(), need, QRect(QPoint(0, 0), label->size()));
        Within(label, shown, text_rect.translated(label->mapTo(m_window, QPoint(0, 0))));
    }

    // The picture a button shows and its mirror image, for the check to tell which pictures
    // of a row point a way (a pair that are each other's mirror images: back and next, first
    // and last) and whether a right-to-left row turned them with itself. The picture is the
    // one of the enabled button: a greyed arrow points the same way, and a row standing at
    // its first item (first and back greyed, next and last not) is a row of pairs all the same.
    void Picture(const QWidget* button, const QImage& shown)
    {
        const QImage picture = shown.convertToFormat(QImage::Format_ARGB32);
        if (picture.isNull())
            return;
        const auto fingerprint = [](const QImage& image) {
            return QString::number(
                qHashBits(image.constBits(), std::size_t(image.sizeInBytes())), 16);
        };
        const QImage mirror = picture.mirrored(true, false);
        if (mirror == picture)
            return;
        Add(QStringLiteral("icon"), button, QString(),
            QStringLiteral("%1 %2").arg(fingerprint(picture), fingerprint(mirror)));
    }

    void Picture(const QAbstractButton* button)
    {
        if (button->icon().isNull() || button->iconSize().isEmpty())
            return;
        Picture(button, button->icon().pixmap(button->iconSize(), QIcon::Normal).toImage());
    }

    // Our tool bars' buttons draw a picture of their bar's list, mirrored where the button
    // turns its picture with its row.
    void Picture(const TZTToolbarButton* button)
    {
        const TZTToolBar* bar = button->ToolBar();
        const TImageList* images = bar ? bar->Images() : nullptr;
        const int index = button->ImageIndex();
        if (!images || index < 0 || index >= images->Count())
            return;
        const QImage picture = images->Image(index);
        Picture(button, ShowsPictureMirrored(button) ? picture.mirrored(true, false) : picture);
    }

    void Button(QAbstractButton* button)
    {
        Picture(button);
        const QString text = button->text();
        auto* tool = qobject_cast<QToolButton*>(button);
        // An icon-only tool button shows its text nowhere but in its hint.
        if (text.isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)) {
            Place(button);
            return;
        }
        const QString shown = WithoutMnemonic(text);
        const QFontMetrics metrics = button->fontMetrics();
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int ink = metrics.size(Qt::TextShowMnemonic, text).width() + icon;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        // A check box or radio button takes a click on its box, which is where reading
        // starts: a wide one right to left has nothing at its middle.
        std::optional<QPoint> at;
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            const QRect box = button->style()->subElementRect(qobject_cast<QCheckBox*>(button)
                    ? QStyle::SE_CheckBoxIndicator
                    : QStyle::SE_RadioButtonIndicator,
                &option, button);
            if (box.isValid())
                at = button->mapToGlobal(box.center());
        }
        Add(QStringLiteral("text"), button, shown, QString(), {}, at);
        Order(button, shown, PainterDirection());
        Key(button, text);
        QRect room;
        if (tool) {
            if (tool->sizeHint().width() > tool->width())
                Cut(tool, shown, tool->sizeHint().width(), tool->width(), "width");
            return;
        }
        if (qobject_cast<QCheckBox*>(button))
            room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        else if (qobject_cast<QRadioButton*>(button))
            room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        else if (qobject_cast<QPushButton*>(button))
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        else
            return;
        if (ink > room.width())
            Cut(button, shown, ink, room.width(), "width");
        if (metrics.height() > button->height() + 1)
            Cut(button, shown, metrics.height(), button->height(), "height");
        const QRect text_rect = QStyle::alignedRect(button->layoutDirection(),
            qobject_cast<QPushButton*>(button) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter,
            QSize(qMin(ink, room.width()), qMin(metrics.height(), room.height())), room);
        Within(button, shown, text_rect.translated(button->mapTo(m_window, QPoint(0, 0))));
    }

    void Group(QGroupBox* box)
    {
        const QString title = box->title();
        if (title.isEmpty())
            return;
        const QString shown = WithoutMnemonic(title);
        Add(QStringLiteral("text"), box, shown);
        Key(box, title);
        const QFontMetrics metrics = box->fontMetrics();
        int base = metrics.horizontalAdvance(shown) + metrics.horizontalAdvance(QLatin1Char(' '));
        if (box->isCheckable())
            base += box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
                + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = title;
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const int need = box->style()
                             ->sizeFromContents(
                                 QStyle::CT_GroupBox, &option, QSize(base, metrics.height()), box)
                             .width();
        if (need > box->width())
            Cut(box, shown, need, box->width(), "title width");
    }

    // A control that shows no caption of its own, for scenarios that click it by its name.
    // A tool button made for an action goes by the action's name. A control disabled for
    // now is there as well: it can be enabled later without the window being shown again.
    void Place(const QWidget* widget)
    {
        if (qobject_cast<const QComboBox*>(widget->parentWidget())
            || qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()))
            return;
        const auto* tool = qobject_cast<const QToolButton*>(widget);
        if (widget->objectName().isEmpty() && tool && tool->defaultAction()
            && !tool->defaultAction()->objectName().isEmpty())
            Add(QStringLiteral("place"), widget, QString(), QString(),
                {tool->defaultAction()->objectName(),
                    widget->mapToGlobal(widget->rect().center())});
        else if (!widget->objectName().isEmpty())
            Add(QStringLiteral("place"), widget, QString());
    }

    void Combo(QComboBox* combo)
    {
        // Where a click opens the list: the arrow, which an editable box has as well.
        if (combo->isEnabled() && combo->count() > 0) {
            QStyleOptionComboBox arrow;
            arrow.initFrom(combo);
            arrow.editable = combo->isEditable();
            arrow.frame = combo->hasFrame();
            const QRect button = combo->style()->subControlRect(
                QStyle::CC_ComboBox, &arrow, QStyle::SC_ComboBoxArrow, combo);
            Add(QStringLiteral("dropdown"), combo, QString(), QString(), {},
                combo->mapToGlobal(button.isValid() ? button.center() : combo->rect().center()));
        }
        // A box that draws its closed face itself names the text it shows.
        const QVariant shown = combo->property("shownText");
        const QString text = shown.isValid() ? shown.toString() : combo->currentText();
        if (combo->isEditable() || text.isEmpty())
            return;
        Order(combo, text, DrawsTextLeftToRight(combo) ? Qt::LeftToRight : PainterDirection());
        // A folder the person chose is theirs, not a caption: a long path may end unseen.
        if (QFileInfo::exists(text))
            return;
        Add(QStringLiteral("text"), combo, text);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = text;
        option.editable = false;
        option.frame = combo->hasFrame();
        const QRect field = combo->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const QIcon icon = combo->itemIcon(combo->currentIndex());
        const int ink = combo->fontMetrics().horizontalAdvance(text)
            + (icon.isNull() ? 0 : combo->iconSize().width() + 4);
        if (ink > field.width())
            Cut(combo, text, ink, field.width(), "width");
    }

    void Tabs(QTabBar* bar)
    {
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar) / 2;
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = bar->tabText(i);
            if (text.isEmpty())
                continue;
            const QString shown = WithoutMnemonic(text);
            // Each tab by its place in the bar ("tab2"), where a click chooses it.
            Add(QStringLiteral("text"), bar, shown, QString(),
                {QStringLiteral("tab%1").arg(i), bar->mapToGlobal(bar->tabRect(i).center())});
            if (bar->isTabVisible(i))
                Key(bar, text);
            const QIcon icon = bar->tabIcon(i);
            const int ink = bar->fontMetrics().horizontalAdvance(shown)
                + (icon.isNull() ? 0 : bar->iconSize().width() + 4);
            if (!bar->isTabVisible(i) || bar->tabRect(i).width() <= 0)
                continue;
            const int room = bar->tabRect(i).width() - space;
            if (ink > room && bar->tabToolTip(i).isEmpty())
                Cut(bar, shown, ink, room, "tab width");
        }
    }

    // A column's captions are texts of the window as well.
    void Headers(QHeaderView* header)
    {
        QAbstractItemModel* model = header->model();
        if (!model)
            return;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            const QString text = model->headerData(i, header->orientation()).toString();
            Add(QStringLiteral("text"), header, text, QString(),
                {QStringLiteral("section%1").arg(i),
                    header->viewport()->mapToGlobal(
                        QPoint(header->sectionViewportPosition(i) + header->sectionSize(i) / 2,
                            header->height() / 2))});
        }
    }

    // A column of pictures stands under its caption: the ink its cells draw (a delegate may
    // paint pictures at a place of its own) must reach under the caption's text, wherever
    // the header puts it in the window's direction.
    void IconColumns(QAbstractItemView* view)
    {
        QHeaderView* header = nullptr;
        if (auto* tree = qobject_cast<QTreeView*>(view))
            header = tree->header();
        else if (auto* table = qobject_cast<QTableView*>(view))
            header = table->horizontalHeader();
        QAbstractItemModel* model = view->model();
        if (!header || !header->isVisible() || !model || model->rowCount(view->rootIndex()) == 0)
            return;
        const QImage shot
            = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = shot.devicePixelRatio();
        const int rows = std::min(model->rowCount(view->rootIndex()), 200);
        for (int column = 0; column < header->count(); ++column) {
            // A column's caption is its text, or its picture where it has no text.
            QString caption = model->headerData(column, Qt::Horizontal).toString();
            const QIcon picture
                = model->headerData(column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
            const int side
                = header->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, header);
            const int captionWidth = caption.isEmpty()
                ? (picture.isNull() ? 0 : side)
                : header->fontMetrics().horizontalAdvance(caption);
            if (caption.isEmpty() && !picture.isNull())
                caption = QStringLiteral("(picture of column %1)").arg(column);
            if (header->isSectionHidden(column) || captionWidth == 0)
                continue;
            int left = INT_MAX;
            int right = INT_MIN;
            bool text = false;
            for (int row = 0; row < rows && !text; ++row) {
                const QModelIndex index = model->index(row, column, view->rootIndex());
                text = !index.data(Qt::DisplayRole).toString().isEmpty();
                const QRect cell = view->visualRect(index) & view->viewport()->rect();
                if (text || cell.isEmpty())
                    continue;
                // Ink is what differs from the cell's corner, its background.
                const QRect pixels
                    = QRectF(QPointF(cell.topLeft()) * ratio, QSizeF(cell.size()) * ratio).toRect()
                    & shot.rect();
                if (pixels.isEmpty())
                    continue;
                const QRgb background = shot.pixel(pixels.topLeft());
                for (int y = pixels.top() + 1; y < pixels.bottom(); ++y) {
                    const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
                    for (int x = pixels.left() + 1; x < pixels.right(); ++x)
                        if (line[x] != background) {
                            left = std::min(left, int(x / ratio));
                            right = std::max(right, int(x / ratio));
                        }
                }
            }
            if (text || left > right)
                continue;
            const QRect section(header->sectionViewportPosition(column), 0,
                header->sectionSize(column), header->height());
            const int margin
                = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            const QVariant align = model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
            const Qt::Alignment alignment
                = align.isValid() ? Qt::Alignment(align.toInt()) : header->defaultAlignment();
            const QRect words = QStyle::alignedRect(header->layoutDirection(),
                alignment & Qt::AlignHorizontal_Mask,
                QSize(std::min(captionWidth, section.width() - 2 * margin), header->height()),
                section.adjusted(margin, 0, -margin, 0));
            // Both in the window's coordinates.
            const int cells = view->viewport()->mapTo(m_window, QPoint(0, 0)).x();
            const int captions = header->viewport()->mapTo(m_window, QPoint(0, 0)).x();
            left += cells;
            right += cells;
            const int start = words.left() + captions;
            const int end = words.right() + captions;
            if (right < start - 2 || left > end + 2)
                Add(QStringLiteral("iconcolumn"), view, caption,
                    QStringLiteral("the pictures of the column stand at x %1 to %2, its caption "
                                   "at %3 to %4")
                        .arg(left)
                        .arg(right)
                        .arg(start)
                        .arg(end));
        }
    }

    void Items(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        if (!model)
            return;
        const QRect port = view->viewport()->rect();
        ItemProbe probe;
        int looked = 0;
        std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent) && looked < 2000; ++row) {
                const QModelIndex first = model->index(row, 0, parent);
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    ++looked;
                    Item(view, probe, model->index(row, column, parent), port);
                }
                auto* tree = qobject_cast<QTreeView*>(view);
                if (tree && tree->isExpanded(first))
                    rows(first);
            }
        };
        rows(view->rootIndex());
    }

    void Item(QAbstractItemView* view, const ItemProbe& probe, const QModelIndex& index,
        const QRect& port)
    {
        const QRect rect = view->visualRect(index);
        if (!rect.isValid() || !rect.intersects(port))
            return;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            Add(QStringLiteral("text"), view, text);
            // A combo box's list draws its items as menu entries, with the box's painter.
            const bool menu
                = view->itemDelegate() && view->itemDelegate()->inherits("QComboMenuDelegate");
            Order(view, text,
                DrawsTextLeftToRight(view) ? Qt::LeftToRight
                    : menu                 ? PainterDirection()
                                           : view->layoutDirection());
        }
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        option.rect = rect;
        option.showDecorationSelected = true;
        option.decorationSize = view->iconSize().isValid()
            ? view->iconSize()
            : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view),
                view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view));
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
        if (delegate) {
            const QSize hint = delegate->sizeHint(option, index);
            if (hint.height() > rect.height())
                Add(QStringLiteral("row"), view, text,
                    QStringLiteral("item needs %1 px high, its row has %2")
                        .arg(hint.height())
                        .arg(rect.height()));
        }
        if (text.isEmpty() || !index.data(Qt::ToolTipRole).toString().isEmpty())
            return;
        probe.Read(&option, index);
        const QRect room
            = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
        const int margin
            = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int ink = option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
        if (option.text == text && ink > room.width())
            Cut(view, text, ink, room.width(), "item width");
    }

    void Actions(QMenu* menu, const QList<QAction*>& actions)
    {
        for (QAction* action : actions) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            AddAction(menu, action, menu->actionGeometry(action));
            Key(menu, action->text());
        }
    }

    void ReportKeys()
    {
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
            if (it.value().size() < 2)
                continue;
            QStringList owners;
            for (const auto& [widget, caption] : it.value())
                owners << QStringLiteral("%1 \"%2\"").arg(Path(widget, m_window), caption);
            Add(QStringLiteral("key"), it.value().first().first, QString(it.key()),
                owners.join(QStringLiteral(", ")));
        }
    }

    // Captions of fields ("Brightness:") tell two boxes of one page apart.
    void ReportSameLabels()
    {
        QHash<QPair<const QWidget*, QString>, QList<const QLabel*>> seen;
        for (const QLabel* label : m_window->findChildren<QLabel*>()) {
            if (label->window() != m_window || !label->isVisibleTo(m_window))
                continue;
            const QString text = WithoutMnemonic(label->text()).trimmed();
            if (!text.endsWith(QLatin1Char(':')) || text.size() < 3)
                continue;
            seen[qMakePair(PageOf(label, m_window), text)] << label;
        }
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (it.value().size() > 1)
                Add(QStringLiteral("same"), it.value().first(), it.key().second,
                    QStringLiteral("%1 and %2")
                        .arg(Path(it.value().at(0), m_window), Path(it.value().at(1), m_window)));
    }

    // The captions of one form that start at one place, each with a box beside it on its
    // row, are a column of the form: their boxes start at one place too, in every language.
    // A caption longer in one language that pushes its own box alone (a row laid out apart,
    // a label widened for itself) makes the column ragged.
    void ReportColumns()
    {
        const bool rightToLeft = m_window->layoutDirection() == Qt::RightToLeft;
        const auto area = [this](const QWidget* w) {
            return QRect(w->mapTo(m_window, QPoint(0, 0)), w->size());
        };
        // Distances from the side the text starts on.
        const auto lead = [&](const QRect& r) {
            return rightToLeft ? m_window->width() - r.right() - 1 : r.left();
        };
        const auto shown = [this](const QWidget* w) {
            return w->window() == m_window && w->isVisibleTo(m_window) && !w->size().isEmpty();
        };
        QList<const QWidget*> boxes;
        for (const QWidget* w : m_window->findChildren<QWidget*>())
            if (shown(w) && IsOuterBox(w, m_window))
                boxes << w;
        struct Row {
            const QLabel* caption;
            const QWidget* box;
        };
        QMap<QPair<const QWidget*, int>, QList<Row>> columns;
        for (const QLabel* label : m_window->findChildren<QLabel*>()) {
            if (!shown(label) || label->wordWrap() || label->text().trimmed().isEmpty())
                continue;
            const QWidget* form = FormOf(label, m_window);
            const QRect caption = area(label);
            const QWidget* box = nullptr;
            for (const QWidget* candidate : boxes) {
                const QRect field = area(candidate);
                if (FormOf(candidate, m_window) != form || caption.center().y() < field.top()
                    || caption.center().y() > field.bottom()
                    || lead(field) < lead(caption) + caption.width() - 1)
                    continue;
                if (!box || lead(field) < lead(area(box)))
                    box = candidate;
            }
            if (box)
                columns[qMakePair(form, lead(caption))] << Row{label, box};
        }
        for (const QList<Row>& rows : columns) {
            QMap<int, QList<const Row*>> starts;
            for (const Row& row : rows)
                starts[lead(area(row.box))] << &row;
            if (starts.size() < 2 || starts.lastKey() - starts.firstKey() <= 1)
                continue;
            // The place most boxes keep is the column's; the others stand out of it.
            const Row* out = nullptr;
            QStringList places;
            int most = 0;
            for (auto it = starts.cbegin(); it != starts.cend(); ++it)
                most = std::max(most, int(it.value().size()));
            for (auto it = starts.cbegin(); it != starts.cend(); ++it)
                for (const Row* row : it.value()) {
                    places
                        << QStringLiteral("%1 at %2").arg(Path(row->box, m_window)).arg(it.key());
                    if (!out && it.value().size() < most)
                        out = row;
                }
            if (!out)
                out = starts.last().first();
            Add(QStringLiteral("column"), out->box, WithoutMnemonic(out->caption->text()),
                QStringLiteral("the boxes of one column start at different places: %1")
                    .arg(places.join(QStringLiteral(", "))));
        }
    }

    QWidget* m_window;
    QStringList m_lines;
    QMap<QChar, QList<QPair<const QWidget*, QString>>> m_keys;
};

class WindowReporter : public QObject {
public:
    WindowReporter(QString file, QString shots, QObject* parent)
        : QObject(parent),
          m_file(std::move(file)),
          m_shots(std::move(shots))
    {
        if (!m_shots.isEmpty())
            QDir().mkpath(m_shots);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (QWidget* widget = WatchedWidget(watched))
            Schedule(widget->window());
        return false;
    }

private:
    void Schedule(QWidget* window)
    {
        if (!window || window->inherits("QTipLabel") || m_pending.contains(window))
            return;
        m_pending.insert(window);
        QPointer<QWidget> guarded(window);
        // Layouts settle and late texts arrive in the events after the show.
        QTimer::singleShot(400, this, [this, guarded, window] {
            m_pending.remove(window);
            if (guarded && guarded->isVisible())
                Look(guarded);
        });
    }

    void Look(QWidget* window)
    {
        const QStringList lines = InspectWindow(window);
        // The window's own line comes with every look, so that a scenario sees a list shown
        // again; its findings only once.
        QStringList fresh = lines.mid(0, 1);
        for (const QString& line : lines.mid(1))
            if (!m_written.contains(line)) {
                m_written.insert(line);
                fresh << line;
            }
        QFile file(m_file);
        if (file.open(QIODevice::Append)) {
            file.write(fresh.join(QLatin1Char('\n')).toUtf8() + '\n');
            file.close();
        }
        if (fresh.size() > 1 && !m_shots.isEmpty()) {
            const QString name = window->objectName().isEmpty()
                ? QString::fromLatin1(window->metaObject()->className())
                : window->objectName();
            window->grab().save(QStringLiteral("%1/%2-%3.png")
                                    .arg(m_shots)
                                    .arg(++m_shot, 3, 10, QLatin1Char('0'))
                                    .arg(name));
        }
    }

    QString m_file;
    QString m_shots;
    int m_shot = 0;
    QSet<QWidget*> m_pending;
    QSet<QString> m_written;
};

} // namespace

QStringList InspectWindow(QWidget* window)
{
    return window ? Inspection(window).Run() : QStringList();
}

void InstallWindowReport(QCoreApplication* application)
{
    const QString file = qEnvironmentVariable("ALBUMEN_WINDOW_REPORT");
    if (!application || file.isEmpty())
        return;
    application->installEventFilter(
        new WindowReporter(file, qEnvironmentVariable("ALBUMEN_WINDOW_SHOTS"), application));
}

} // namespace albumen
