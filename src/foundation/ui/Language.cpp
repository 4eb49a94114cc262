/*
 * Puts the texts of a language file into the controls of a form and answers lookups of single
 * texts by key. A TLanguageSource is a child of its form: it takes the language from the settings
 * or from SetLanguage, reads one section into m_sectionItems, turns the form to the reading order
 * and then applies the items, after which captions are widened to fit. Setters only store their
 * values while the source is loading; Loaded ends that state and activates the language. The free
 * functions build short-lived sources for code without a form, and the last part gives Qt's locale
 * and translators the same language.
 */
#include "foundation/ui/Language.h"
#include "foundation/ui/QtTranslations.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/CodePage.h"
#include "foundation/ui/AccessKeys.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace albumen {
namespace {

// GetTextDef and the translator for Qt's texts recognise a missing key by this beginning, so
// errorText must keep starting with it.
const QString kErrorPrefix = QStringLiteral("$ERROR");

// The key "TxtKindDrive" gives "$ERROR:TxtKindDrive$", which stays visible in a window and names
// the text that is missing.
QString errorText(const QString& key)
{
    return QStringLiteral("$ERROR:") + key + QLatin1Char('$');
}

QString decode(const QByteArray& bytes, int codePage)
{
    // A code page that cannot be decoded must not stop a window from opening: the bytes are then
    // taken one by one as Latin-1.
    try {
        return DecodeCodePage(bytes, codePage);
    } catch (const std::exception&) {
        return QString::fromLatin1(bytes);
    }
}

QString languageFileBesideProgram(const QString& extension)
{
    // completeBaseName drops only the last suffix: for "/opt/a/tool.v2.exe" and ".ini" the result
    // is "/opt/a/tool.v2.ini".
    const QFileInfo program(ProgramFile());
    return program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + extension;
}

// Windows virtual-key shortcut words: the key code in the low byte, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt.
QKeySequence keySequenceOfShortCut(int shortCut)
{
    // 0x4053, for example, splits into the key 0x53, the letter S, and the flag 0x4000, which
    // gives Ctrl+S.
    const int vk = shortCut & 0xFF;
    int key = 0;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        key = vk; // digits and letters share their codes with Qt
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else if (vk >= 0x60 && vk <= 0x69)
        key = Qt::Key_0 + (vk - 0x60);
    else {
        // The codes outside the three ranges above. The number pad and the main keyboard have
        // separate codes for plus, minus and period, and both lead to the same Qt key.
        static const std::pair<int, int> keys[] = {
            {0x08, Qt::Key_Backspace},
            {0x09, Qt::Key_Tab},
            {0x0D, Qt::Key_Return},
            {0x1B, Qt::Key_Escape},
            {0x20, Qt::Key_Space},
            {0x21, Qt::Key_PageUp},
            {0x22, Qt::Key_PageDown},
            {0x23, Qt::Key_End},
            {0x24, Qt::Key_Home},
            {0x25, Qt::Key_Left},
            {0x26, Qt::Key_Up},
            {0x27, Qt::Key_Right},
            {0x28, Qt::Key_Down},
            {0x2D, Qt::Key_Insert},
            {0x2E, Qt::Key_Delete},
            {0x6A, Qt::Key_Asterisk},
            {0x6B, Qt::Key_Plus},
            {0x6D, Qt::Key_Minus},
            {0x6E, Qt::Key_Period},
            {0x6F, Qt::Key_Slash},
            {0xBB, Qt::Key_Plus},
            {0xBC, Qt::Key_Comma},
            {0xBD, Qt::Key_Minus},
            {0xBE, Qt::Key_Period},
        };
        for (const auto& [code, qtKey] : keys)
            if (code == vk)
                key = qtKey;
    }
    // An unknown code gives an empty sequence even if modifier flags are set; ApplyItem still
    // assigns it, which removes the shortcut the control had.
    if (key == 0)
        return {};
    int modifiers = 0;
    if (shortCut & 0x2000)
        modifiers |= Qt::SHIFT;
    if (shortCut & 0x4000)
        modifiers |= Qt::CTRL;
    if (shortCut & 0x8000)
        modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

QObject* findComponent(QObject* owner, const QString& name)
{
    // The form is compared first because findChildren lists its descendants but not the form
    // itself.
    if (name.compare(owner->objectName(), Qt::CaseInsensitive) == 0)
        return owner;
    const QList<QObject*> all = owner->findChildren<QObject*>();
    // An exact match anywhere in the form goes before one that differs in case, so two objects
    // named "Edit" and "edit" are still told apart.
    for (QObject* object : all)
        if (object->objectName() == name)
            return object;
    for (QObject* object : all)
        if (object->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return object;
    return nullptr;
}

// Fallback for types without a branch of their own: looks for a writable Qt property of that name,
// whatever its case, and writes it if it holds a string or a string list. The first writable match
// decides, so a property of another type ends the search with false.
bool setGenericProperty(QObject* target, const QString& property, const QString& text)
{
    const QMetaObject* meta = target->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isWritable() || property.compare(QLatin1String(p.name()), Qt::CaseInsensitive) != 0)
            continue;
        switch (p.typeId()) {
        case QMetaType::QString:
            return p.write(target, text);
        case QMetaType::QStringList:
            // The text "A\r\nB" becomes the list "A", "B"; a lone line feed does not split.
            return p.write(target, text.split(QStringLiteral("\r\n")));
        default:
            return false;
        }
    }
    return false;
}

// The tab text of a page of a tab widget or a tool box.
bool setPageCaption(QWidget* page, const QString& text)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the grandparent
    // of a page, not its parent.
    QWidget* stack = page->parentWidget();
    if (!stack)
        return false;
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        tabs && qobject_cast<QStackedWidget*>(stack)) {
        const int index = tabs->indexOf(page);
        if (index >= 0) {
            tabs->setTabText(index, text);
            return true;
        }
    }
    // QToolBox wraps a page in further widgets, so the search climbs until it meets a box that
    // knows the page.
    for (QWidget* w = stack; w; w = w->parentWidget())
        if (auto* box = qobject_cast<QToolBox*>(w)) {
            const int index = box->indexOf(page);
            if (index >= 0) {
                box->setItemText(index, text);
                return true;
            }
        }
    return false;
}

// Chooses the setter by type, and the order matters: the special widget types have to come before
// the general QWidget branch. A QMenu, for example, is a window too, and there it would get a
// window title instead of its menu title.
bool setCaption(QObject* target, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(target))
        return action->setText(text), true;
    if (auto* menu = qobject_cast<QMenu*>(target))
        return menu->setTitle(text), true;
    if (auto* button = qobject_cast<QAbstractButton*>(target))
        return button->setText(text), true;
    if (auto* label = qobject_cast<QLabel*>(target))
        return label->setText(text), true;
    if (auto* group = qobject_cast<QGroupBox*>(target))
        return group->setTitle(text), true;
    if (auto* dock = qobject_cast<QDockWidget*>(target))
        return dock->setWindowTitle(text), true;
    if (auto* widget = qobject_cast<QWidget*>(target)) {
        // A top-level form takes the caption as its window title; an embedded widget can show one
        // only as the tab of a page, and otherwise goes on to the properties below.
        if (widget->isWindow())
            return widget->setWindowTitle(text), true;
        if (setPageCaption(widget, text))
            return true;
    }
    // Tried in this order until one write succeeds; a control with none of the three gives false.
    return setGenericProperty(target, QStringLiteral("caption"), text)
        || setGenericProperty(target, QStringLiteral("text"), text)
        || setGenericProperty(target, QStringLiteral("title"), text);
}

bool setHint(QObject* target, const QString& text)
{
    // "Save|Saves the album" gives the tool tip "Save" and the status tip "Saves the album";
    // without a bar both get the whole text.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    const QString shortHint = bar < 0 ? text : text.left(bar);
    const QString longHint = bar < 0 ? text : text.mid(bar + 1);
    if (auto* action = qobject_cast<QAction*>(target)) {
        action->setToolTip(shortHint);
        action->setStatusTip(longHint);
        return true;
    }
    if (auto* widget = qobject_cast<QWidget*>(target)) {
        widget->setToolTip(shortHint);
        widget->setStatusTip(longHint);
        return true;
    }
    return false;
}

bool setText(QObject* target, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        return edit->setText(text), true;
    if (auto* combo = qobject_cast<QComboBox*>(target)) {
        // Only an editable box has a text of its own; in the others the text is the chosen item,
        // which setItems translates.
        if (!combo->isEditable())
            return false;
        combo->setEditText(text);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        return plain->setPlainText(text), true;
    // Set as plain text, so that angle brackets in a translation are not read as markup.
    if (auto* rich = qobject_cast<QTextEdit*>(target))
        return rich->setPlainText(text), true;
    return setCaption(target, text);
}

bool setItems(QObject* target, const QString& text)
{
    // A break at the end leaves an empty last line, which is dropped: "A\r\nB\r\n" is two items,
    // and an empty text is none.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (auto* combo = qobject_cast<QComboBox*>(target)) {
        const int current = combo->currentIndex();
        // Changing and removing items can move the current index; with signals blocked, the slots
        // connected to the box do not take that for a choice of the user.
        const QSignalBlocker block(combo);
        // Existing items are renamed in place rather than rebuilt, which keeps the data stored
        // with them; only the difference in number is added or removed at the end.
        for (int i = 0; i < lines.size() && i < combo->count(); ++i)
            combo->setItemText(i, lines[i]);
        for (int i = combo->count(); i < lines.size(); ++i)
            combo->addItem(lines[i]);
        while (combo->count() > lines.size())
            combo->removeItem(combo->count() - 1);
        // With item 4 current and three lines left, the last one, 2, becomes current; -1 stays -1,
        // so a box without a choice keeps none.
        combo->setCurrentIndex(std::min(current, int(combo->count()) - 1));
        return true;
    }
    if (auto* list = qobject_cast<QListWidget*>(target)) {
        // clear() loses the current row, so it is noted first and put back afterwards, limited to
        // the new number of rows.
        const int current = list->currentRow();
        list->clear();
        list->addItems(lines);
        list->setCurrentRow(std::min(current, int(list->count()) - 1));
        return true;
    }
    return setGenericProperty(target, QStringLiteral("items"), text);
}

} // namespace

// The section name is taken from the owner's object name here, so the owner must be named before
// its source is made. m_info starts at the first table row, so that it points at a row before a
// language is chosen. The object name is the one Of() looks for.
TLanguageSource::TLanguageSource(QObject* owner) : QObject(owner), m_info(&LanguageTable().front())
{
    setObjectName(QStringLiteral("LNGSource"));
    m_sectionName = owner ? owner->objectName() : QString();
    m_languageFile = DefaultLanguageFileName();
    readLanguageList();
}

// The form owns the source, so the caller need not delete it. Loaded applies the texts at once to
// the objects found then; call this when the controls exist and carry their names, as later ones
// are not reached until the language is applied again.
TLanguageSource* TLanguageSource::Attach(QObject* form)
{
    auto* source = new TLanguageSource(form);
    source->SetReadLanguageFromIni(true);
    source->Loaded();
    return source;
}

// Each control stores the other as a property, which ApplyItem follows in a right-to-left language
// to swap captions and hints. Both are dereferenced, so neither may be null.
void TLanguageSource::SetReadingPartners(QObject* a, QObject* b)
{
    a->setProperty(kReadingPartnerProperty, QVariant::fromValue<QObject*>(b));
    b->setProperty(kReadingPartnerProperty, QVariant::fromValue<QObject*>(a));
}

TLanguageSource* TLanguageSource::Of(const QObject* form)
{
    // Only direct children are searched, so the source of a form nested in this one is not
    // returned by mistake.
    return form
        ? form->findChild<TLanguageSource*>(QStringLiteral("LNGSource"), Qt::FindDirectChildrenOnly)
        : nullptr;
}

QString TLanguageSource::SettingsFileName()
{
    // A file named by the environment goes before the one beside the program; the language file
    // follows the same rule.
    const QString configured = EnvironmentValues().settingsFile;
    return configured.isEmpty() ? languageFileBesideProgram(QStringLiteral(".ini")) : configured;
}

QString TLanguageSource::DefaultLanguageFileName()
{
    const QString configured = EnvironmentValues().languageFile;
    return configured.isEmpty() ? languageFileBesideProgram(QStringLiteral(".lng")) : configured;
}

// A missing file is passed over silently and leaves the list as it was. A file that exists but
// cannot be indexed empties the list and is reported in a box that waits for the user.
void TLanguageSource::readLanguageList()
{
    if (!QFileInfo::exists(m_languageFile))
        return;
    const auto index = TLanguageFileIndex::Get(m_languageFile);
    if (!index) {
        m_languages.clear();
        QMessageBox::critical(
            nullptr, QString(), QStringLiteral("Error while reading language file"));
        return;
    }
    m_languages = index->Languages();
}

QString TLanguageSource::languageFromIni() const
{
    return IniReadString(SettingsFileName(), QStringLiteral("common"), QStringLiteral("language"));
}

void TLanguageSource::Loaded()
{
    // Must be cleared before SetLanguage is called, which otherwise stores the language without
    // applying it.
    m_loading = false;
    if (m_readLanguageFromIni) {
        m_languageSet = false; // the settings decide, whatever was set while building
        SetLanguage(languageFromIni());
        return; // SetLanguage activated it
    }
    if (!m_defaultLanguageFile && m_languageFile.isEmpty())
        return;
    activateLanguage();
}

// Stores the name in upper case and activates it unless the source is still loading. Once a
// language is set, the same name again does nothing, and another one is accepted only if
// m_languageChange allows it. Callers that must get through, such as Loaded and ReloadLanguage,
// clear m_languageSet first.
void TLanguageSource::SetLanguage(const QString& language)
{
    const QString upper = language.toUpper();
    if (upper == m_language && m_languageSet)
        return;
    if (m_languageSet && !m_languageChange)
        return;
    m_language = upper;
    m_languageSet = true;
    m_info = &FindLanguageInfo(m_language);
    if (!m_loading)
        activateLanguage();
}

// Has no effect until the default file is switched off. It refreshes only the list of languages;
// the texts on the form change with the next activation.
void TLanguageSource::SetLanguageFile(const QString& fileName)
{
    if (m_defaultLanguageFile)
        return;
    m_languageFile = fileName;
    m_languages.clear();
    readLanguageList();
}

// Switching this on after loading reads the settings and applies their language at once; while
// loading, the flag is only noted for Loaded.
void TLanguageSource::SetReadLanguageFromIni(bool value)
{
    const bool changed = value != m_readLanguageFromIni;
    m_readLanguageFromIni = value;
    if (m_loading || !changed || !value)
        return;
    m_languageSet = false;
    SetLanguage(languageFromIni());
}

// Shared by activation, which starts a new list, and by AddSection and MergeLanguageFile, which
// keep the items already there. With clearFirst the old items are gone even when nothing can be
// read, so later lookups find no key of the former language.
bool TLanguageSource::readSection(const QString& name, const QString& fileName, bool clearFirst)
{
    if (clearFirst)
        m_sectionItems.clear();
    if (fileName.isEmpty() || m_language.isEmpty())
        return false;
    const auto index = TLanguageFileIndex::Get(fileName);
    if (!index)
        return false;
    return index->ReadSection(m_language, name, m_sectionItems);
}

void TLanguageSource::activateLanguage()
{
    // Keyboard layouts and font character sets belong to the desktop and to Unicode
    // fonts here; only the reading order follows the language.
    if (!readSection(m_sectionName, m_languageFile, true))
        return;
    // The order counts: FitCaptions, at the end of applySection, measures from the side the text
    // starts on, so direction and mirrored positions must already be settled.
    applyReadingOrder();
    applySection();
}

void TLanguageSource::applyReadingOrder()
{
    auto* form = qobject_cast<QWidget*>(parent());
    if (!form)
        return;
    const bool rightToLeft = IsRightToLeftLanguage();
    // Mirroring twice turns a form back, so it is done only when the direction changes: from
    // English to Hebrew it runs, from Hebrew to Arabic it does not, and from Arabic to English it
    // runs again and restores the left-to-right places.
    if (rightToLeft == m_rightToLeftApplied)
        return;
    form->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    MirrorControls(form, true);
    MirrorDirectionPictures(form);
    if (rightToLeft)
        KeepWrappedTextsInside(form);
    m_rightToLeftApplied = rightToLeft;
}

namespace {
void FitCaptions(QWidget* container);
} // namespace

void TLanguageSource::applySection()
{
    // The result is ignored on purpose: items without a control are texts that code asks for by
    // key through GetText.
    for (const TLanguageItem& item : m_sectionItems)
        ApplyItem(item);
    if (auto* form = qobject_cast<QWidget*>(parent())) {
        // Runs after the whole section is applied, because a column's width depends on all of its
        // captions.
        FitCaptions(form);
        // A language's captions may share letters the first language's kept apart.
        KeepOwnAccessKeys(form);
        if (form->isVisible())
            OwnAccessKeys(form->window());
    }
}

namespace {

// Labels, check boxes and radio buttons placed without a layout were sized for the first
// language's captions: one whose text needs more room widens along its row, and the controls
// after it on the row give way. Captions that stand one above the other with their boxes
// beside them at one place are a column of a form ("Name:", "Street and number:", ...): all
// of its boxes move on together, by what its longest caption needs, and still start at one
// place; a box narrows rather than move past the far edge it had.
void FitCaptions(QWidget* container)
{
    if (!container)
        return;
    const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (!container->layout()) {
        const bool rightToLeft = container->layoutDirection() == Qt::RightToLeft;
        // Distances measured from the side the text starts on, so one rule serves both
        // reading orders.
        const auto lead = [&](const QWidget* w) {
            // right() is the last pixel inside, hence the 1: in a container 200 wide, a child at x
            // 150 with width 30 ends at 179 and lies 20 from the right edge.
            return rightToLeft ? container->width() - w->geometry().right() - 1 : w->x();
        };
        const auto place = [&](QWidget* w, int leading, int width) {
            // The inverse of lead: leading 20 and width 30 in a container of 200 give x 150 again
            // from right to left. Row and height stay as they are.
            w->setGeometry(rightToLeft ? container->width() - leading - width : leading, w->y(),
                width, w->height());
        };
        const auto sameRow = [](const QWidget* a, const QWidget* b) {
            // Compares the vertical extents, so controls of different height still share a row.
            // Those that only touch do not: below a control from 10 to 29, one starting at 29 is
            // on another row.
            return b->y() < a->geometry().bottom() && b->geometry().bottom() > a->y();
        };
        // The pixels kept free between a caption and the control after it.
        constexpr int kGap = 4;
        // The nearest control after a caption on its row.
        const auto nextOf = [&](const QWidget* label) {
            // Starting one pixel before the caption's end still counts as after it. The result is
            // null when the caption is the last on its row.
            QWidget* next = nullptr;
            for (QWidget* other : children)
                if (other != label && !other->isWindow()
                    && lead(other) >= lead(label) + label->width() - 1 && sameRow(label, other)
                    && (!next || lead(other) < lead(next)))
                    next = other;
            return next;
        };
        // A label made to wrap is a caption as well where it is a row's caption, one line high
        // with a box after it: a one-word caption ("Übertragungscode:") cannot wrap.
        const auto isCaption = [&](const QWidget* child) {
            if (child->isWindow())
                return false;
            // Empty labels and labels that scale a picture are left alone, since their size does
            // not come from a text.
            if (auto* text = qobject_cast<const QLabel*>(child))
                return !text->text().isEmpty() && !text->hasScaledContents()
                    && (!text->wordWrap()
                        || (text->height() < 2 * text->fontMetrics().lineSpacing()
                            && nextOf(text)));
            return qobject_cast<const QCheckBox*>(child)
                || qobject_cast<const QRadioButton*>(child);
        };
        // The width a caption needs on its one line.
        const auto need = [](const QWidget* caption) {
            const auto* text = qobject_cast<const QLabel*>(caption);
            // A wrapping label's size hint may count on several lines, so its text is measured as
            // one line instead, without the ampersands of access keys, and its frame and margins
            // are added.
            if (!text || !text->wordWrap())
                return caption->sizeHint().width();
            return text->fontMetrics().size(Qt::TextShowMnemonic, text->text()).width()
                + text->width() - text->contentsRect().width() + 2 * text->margin();
        };
        struct Column {
            int start; // where its captions start
            int boxes; // where the controls after them start
            QList<QWidget*> captions;
        };
        QList<Column> columns;
        for (QWidget* child : children) {
            if (!isCaption(child))
                continue;
            const QWidget* next = nextOf(child);
            // -1 marks a caption with nothing after it; such captions form columns of their own,
            // which have no boxes to move.
            const int boxes = next ? lead(next) : -1;
            // Both places must agree: captions with the same start but boxes at different places
            // move apart from each other.
            auto column = std::find_if(columns.begin(), columns.end(),
                [&](const Column& c) { return c.start == lead(child) && c.boxes == boxes; });
            if (column == columns.end())
                columns.append({lead(child), boxes, {child}});
            else
                column->captions.append(child);
        }
        for (const Column& column : columns) {
            int shift = 0;
            if (column.boxes >= 0) {
                // The controls on the column's rows from its boxes on, up to the next caption
                // of a row (a second column of the form stays where it is).
                QList<QWidget*> boxes;
                int end = column.boxes;
                for (const QWidget* caption : column.captions) {
                    // The longest caption decides. With captions at 10, boxes at 90 and 100 pixels
                    // needed, the boxes move by 10 + 100 + 4 - 90 = 24; a caption that fits gives
                    // no more than 0 and changes nothing.
                    shift = std::max(shift, column.start + need(caption) + kGap - column.boxes);
                    // The start of the next caption further along this row, or no limit at all if
                    // there is none.
                    int limit = std::numeric_limits<int>::max();
                    for (const QWidget* other : children)
                        if (isCaption(other) && sameRow(caption, other)
                            && lead(other) > column.boxes)
                            limit = std::min(limit, lead(other));
                    // A tall control can lie on the rows of several captions; the check for one
                    // already collected keeps it from being moved twice.
                    for (QWidget* other : children)
                        if (other != caption && !other->isWindow() && sameRow(caption, other)
                            && lead(other) >= column.boxes && lead(other) < limit
                            && !boxes.contains(other)) {
                            boxes.append(other);
                            end = std::max(end, lead(other) + other->width());
                        }
                }
                // The room up to the far edge shrinks by the shift: each control by its
                // share, none below what it needs to be used.
                const int room = end - column.boxes;
                // The least width a control may shrink to: its minimum size hint but at least 40,
                // and not more than it has now, so one that is 30 wide stays at 30.
                const auto floor = [](const QWidget* w) {
                    return std::min(w->width(), std::max(w->minimumSizeHint().width(), 40));
                };
                // Limits the shift so that scaling leaves each of these at its floor or wider. A
                // box of 120 that fills a room of 120 and has a floor of 40 allows 120 - 120 * 40
                // / 120 = 80. Controls already at their floor are skipped, as they would allow no
                // shift at all.
                for (const QWidget* box : boxes)
                    if (box->width() > floor(box))
                        shift = std::min(shift, room - room * floor(box) / box->width());
                // A positive room is also needed because map divides by it.
                if (shift > 0 && room > 0) {
                    const auto map = [&](int x) {
                        // Squeezes the old span into what is left while the far edge stays put.
                        // With boxes at 90, room 120 and shift 24, position 90 goes to 114 and 210
                        // stays 210, so a box of 120 becomes 96 wide.
                        return column.boxes + shift + (x - column.boxes) * (room - shift) / room;
                    };
                    for (QWidget* box : boxes) {
                        // Both edges are mapped and the width is their difference, so neighbours
                        // that touched do not drift apart through rounding.
                        const int from = map(lead(box));
                        place(
                            box, from, std::max(map(lead(box) + box->width()) - from, floor(box)));
                    }
                } else {
                    // The captions below are measured against the shift, so it must be 0 when the
                    // boxes did not move.
                    shift = 0;
                }
            }
            for (QWidget* caption : column.captions) {
                const int width = need(caption);
                // Captions are only widened here, so one that has room to spare keeps its size.
                if (width <= caption->width())
                    continue;
                // In the example above this is 90 + 24 - 4 - 10 = 100, just what the caption
                // needs. Without boxes the text may run up to the gap before the container's far
                // edge.
                const int room = column.boxes >= 0 ? column.boxes + shift - kGap - column.start
                                                   : container->width() - column.start - kGap;
                // If the shift was limited the caption gets what room there is, but not less than
                // it had.
                place(caption, column.start, std::min(width, std::max(room, caption->width())));
            }
        }
    }
    // Goes down into containers with a layout as well, because a panel inside one may place its
    // own children by hand.
    for (QWidget* child : children)
        if (!child->isWindow())
            FitCaptions(child);
}

} // namespace

// Applies one line whose key has the form component-property: "BtnOk-Caption" sets the caption of
// the object BtnOk. Returns false when the key has no such form, when no object has the name or
// when the control cannot take the property.
bool TLanguageSource::ApplyItem(const TLanguageItem& item)
{
    QObject* owner = parent();
    if (!owner)
        return false;
    const QByteArray key = LanguageItemKey(item.Line);
    const qsizetype dash = key.indexOf('-');
    // Keys without a dash are plain texts for GetText; one that starts with its first dash or ends
    // with it lacks a component or a property.
    if (dash <= 0 || dash == key.size() - 1)
        return false;
    const QString component = QString::fromLatin1(key.left(dash));
    const QString property = QString::fromLatin1(key.mid(dash + 1));
    QObject* target = findComponent(owner, component);
    if (!target)
        return false;
    const QByteArray value = LanguageItemValue(item.Line);
    // Each item brings its own code page, so the items of one list need not share one.
    const QString text = decode(value, item.CodePage);
    const QString name = property.toLower();
    // Right to left, a control that names a direction of the book does what its partner
    // names, so it shows its partner's caption and hint.
    if ((name == QLatin1String("caption") || name == QLatin1String("hint"))
        && IsRightToLeftLanguage())
        if (QObject* partner = target->property(kReadingPartnerProperty).value<QObject*>())
            target = partner;
    if (name == QLatin1String("shortcut")) {
        // A plain 0 leaves the control's own shortcut in place, unlike an unknown code, which
        // clears it.
        if (value == "0")
            return false;
        const QKeySequence sequence = keySequenceOfShortCut(value.toInt());
        if (auto* action = qobject_cast<QAction*>(target))
            return action->setShortcut(sequence), true;
        if (auto* button = qobject_cast<QAbstractButton*>(target))
            return button->setShortcut(sequence), true;
        return false;
    }
    if (name == QLatin1String("caption"))
        return setCaption(target, text);
    if (name == QLatin1String("hint"))
        return setHint(target, text);
    if (name == QLatin1String("text"))
        return setText(target, text);
    if (name == QLatin1String("items"))
        return setItems(target, text);
    // Controls other than the two editors go on to the generic property at the end.
    if (name == QLatin1String("lines")) {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
            return plain->setPlainText(text), true;
        if (auto* rich = qobject_cast<QTextEdit*>(target))
            return rich->setPlainText(text), true;
    }
    if (name == QLatin1String("title")) {
        if (auto* group = qobject_cast<QGroupBox*>(target))
            return group->setTitle(text), true;
        if (auto* menu = qobject_cast<QMenu*>(target))
            return menu->setTitle(text), true;
    }
    return setGenericProperty(target, property, text);
}

// Replaces the items by those of another section and applies them, leaving the reading order as it
// is. If the section cannot be read, the form keeps its texts but the item list is already empty.
void TLanguageSource::SetSectionName(const QString& name)
{
    m_sectionName = name;
    if (readSection(name, m_languageFile, true))
        applySection();
}

// The added items serve lookups by key only; they are not applied to the controls, and the next
// activation or SetSectionName drops them.
bool TLanguageSource::AddSection(const QString& name)
{
    return readSection(name, m_languageFile, false);
}

// Reads the same section from a second file into the list. As with AddSection, the form is not
// touched and the items last until the list is next cleared, so a change of language calls for
// merging again.
bool TLanguageSource::MergeLanguageFile(const QString& fileName)
{
    return readSection(m_sectionName, fileName, false);
}

// Goes through the items in order, ignoring case, and returns the first match, so the earlier of
// two equal keys wins. The pointer leads into m_sectionItems and must not be kept across a call
// that reads a section.
const TLanguageItem* TLanguageSource::findItem(const QString& key) const
{
    const QByteArray wanted = key.toLatin1();
    for (const TLanguageItem& item : m_sectionItems)
        if (LanguageItemKey(item.Line).compare(wanted, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

// A missing key gives the error marker, not an empty string, so callers cannot test with
// isEmpty().
QString TLanguageSource::GetText(const QString& key) const
{
    const TLanguageItem* item = findItem(key);
    return item ? decode(LanguageItemValue(item->Line), item->CodePage) : errorText(key);
}

// The bytes stay in the code page of the item; only the error marker is made here.
QByteArray TLanguageSource::GetAnsiText(const QString& key) const
{
    const TLanguageItem* item = findItem(key);
    return item ? LanguageItemValue(item->Line) : errorText(key).toLatin1();
}

QString TLanguageSource::GetTextDef(const QString& key, const QString& fallbackKey) const
{
    const QString text = GetText(key);
    // If the second key is missing too, the marker that comes back names the second key, not the
    // first.
    return text.startsWith(kErrorPrefix) ? GetText(fallbackKey) : text;
}

bool TLanguageSource::IsChineseLanguage() const
{
    // An exact comparison is enough, because SetLanguage stores the name in upper case.
    return m_language == QLatin1String("TRADCHINESE") || m_language == QLatin1String("SIMPCHINESE");
}

bool TLanguageSource::IsRightToLeftLanguage() const
{
    // Whole names only: a block named after a part of one ("BREW", "ARAB") stays left to right.
    return m_language == QLatin1String("HEBREW") || m_language == QLatin1String("ARABIC");
}

bool TLanguageSource::IsLanguageAvailable(const QString& name, bool checkCodePage) const
{
    if (!m_languages.contains(name.toUpper()))
        return false;
    // With checkCodePage a listed language still counts as unavailable when its code page is not
    // supported.
    return !checkCodePage || IsCodePageSupported(FindLanguageInfo(name).CodePage);
}

// Reads the section again, so that changes in the language file show, and takes over a language
// newly chosen in the settings. That case clears m_languageSet first, as SetLanguage may otherwise
// refuse the change.
void TLanguageSource::ReloadLanguage()
{
    if (m_readLanguageFromIni) {
        const QString language = languageFromIni().toUpper();
        if (language != m_language) {
            m_languageSet = false;
            SetLanguage(language);
            return;
        }
    }
    activateLanguage();
}

namespace {

// Keeps the mirrored children of a container at their distance from its right edge when
// the container changes its width, as left-anchored children keep theirs from the left
// edge. A tab page or a panel gets its final width only when its window is laid out, after
// the language was applied: mirrored against the width it had then, its children would
// stand off the page.
class RightAnchors : public QObject {
public:
    // Becomes a child of the container and goes away with it; its object name is how
    // MirrorControls finds it again. The width noted here must be the one the children were
    // mirrored against.
    explicit RightAnchors(QWidget* container) : QObject(container), m_width(container->width())
    {
        setObjectName(QStringLiteral("RightAnchors"));
        container->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == parent()) {
            auto* container = static_cast<QWidget*>(watched);
            // A page mirrored at width 100 and laid out at 300 moves its children by 200: one at x
            // 60 goes to 260 and stays 40 from the right edge.
            const int shift = container->width() - m_width;
            // Updated on every resize, even when nothing is moved, so that the next shift counts
            // from the latest width.
            m_width = container->width();
            if (shift != 0 && !container->layout())
                for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (!child->isWindow())
                        child->move(child->x() + shift, child->y());
        }
        // The event goes on to the container, which still has to handle its own resize.
        return false;
    }

private:
    int m_width;
};

} // namespace

void TLanguageSource::MirrorControls(QWidget* container, bool recursive)
{
    // A container with this property keeps its children where they are, and so does everything
    // below it.
    if (!container || container->property(kNoMirrorProperty).toBool())
        return;
    const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Children inside a layout are placed by it, mirrored by the layout direction.
    if (!container->layout()) {
        // In a container 200 wide, a child 50 wide at x 10 goes to 140, and a second pass brings
        // it back to 10.
        const int width = container->width();
        for (QWidget* child : children)
            if (!child->isWindow())
                child->move(width - child->width() - child->x(), child->y());
        // Mirroring again turns the children back to left to right, and their anchors too.
        if (auto* anchors = container->findChild<RightAnchors*>(
                QStringLiteral("RightAnchors"), Qt::FindDirectChildrenOnly))
            delete anchors;
        else
            new RightAnchors(container);
    }
    // Containers with a layout are entered too, since panels inside them may have children placed
    // by hand.
    if (recursive)
        for (QWidget* child : children)
            if (!child->isWindow())
                MirrorControls(child, true);
}

namespace {

// A throw-away component for code that has no form at hand.
template <class Lookup>
auto withTemporarySource(
    const QString& fileName, const QString& language, const QString& section, Lookup lookup)
{
    // The holder stands in for a form, and its name picks the section. It is declared before the
    // source so that the source is destroyed first and leaves its parent, which then does not
    // delete an object on the stack.
    QObject holder;
    holder.setObjectName(section);
    TLanguageSource source(&holder);
    // The order matters: SetLanguageFile is ignored while the default file is in force, and
    // SetLanguage reads the section only after Loaded has ended the loading state.
    source.SetDefaultLanguageFile(false);
    source.SetLanguageFile(fileName);
    source.Loaded();
    source.SetLanguage(language);
    return lookup(source);
}

} // namespace

QByteArray LoadLngText(
    const QString& fileName, const QString& language, const QString& section, const QString& key)
{
    // Gives the bytes as the file holds them, for callers that decode on their own; LoadLngTextW
    // gives the decoded text.
    return withTemporarySource(fileName, language, section,
        [&](const TLanguageSource& source) { return source.GetAnsiText(key); });
}

QString LoadLngTextW(
    const QString& fileName, const QString& language, const QString& section, const QString& key)
{
    return withTemporarySource(fileName, language, section,
        [&](const TLanguageSource& source) { return source.GetText(key); });
}

QString CustomString(const QString& key)
{
    // Builds a new source at each call, so a changed current language takes effect with the next
    // lookup.
    return LoadLngTextW(ExpandToNativePath(QStringLiteral("{customlng}")),
        EnvironmentValues().currentLanguage, QStringLiteral("CustomStrings"), key);
}

QString LanguageText(const QString& section, const QString& key)
{
    QObject owner;
    // Belongs to the local owner and is deleted with it at the end of the function.
    auto* source = new TLanguageSource(&owner);
    source->SetReadLanguageFromIni(true);
    // The owner has no name, so the section is set by hand, and before Loaded, which then reads it
    // in the language of the settings.
    source->SetSectionName(section);
    source->Loaded();
    return source->GetText(key);
}

namespace {

// Qt names its translations and locales by the language's code.
QString QtLanguageCode(const QString& language)
{
    static const std::pair<const char*, const char*> codes[] = {{"GERMAN", "de"}, {"ENGLISH", "en"},
        {"SPANISH", "es"}, {"FRENCH", "fr"}, {"ITALIAN", "it"}, {"DUTCH", "nl"}, {"RUSSIAN", "ru"},
        {"HEBREW", "he"}, {"ARABIC", "ar"}, {"THAI", "th"}, {"SIMPCHINESE", "zh_CN"},
        {"TRADCHINESE", "zh_TW"}, {"PORTUGUESE", "pt_PT"}, {"GREEK", "el"}, {"TURKISH", "tr"}};
    for (const auto& [name, qtCode] : codes)
        if (language.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(qtCode);
    // No code means that the caller falls back: InterfaceLocale to the system's locale,
    // InstallQtTranslations to no Qt translation.
    return {};
}

} // namespace

QLocale InterfaceLocale(const QString& language)
{
    const QString code = QtLanguageCode(language);
    return code.isEmpty() ? QLocale::system() : QLocale(code);
}

QLocale LocaleOfLanguageId(quint32 id)
{
    // The primary languages of the interface languages and of the calendar's own choice.
    static const std::pair<quint32, const char*> codes[]
        = {{0x01, "ar"}, {0x02, "bg"}, {0x04, "zh"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"},
            {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0C, "fr"}, {0x0D, "he"}, {0x0E, "hu"},
            {0x10, "it"}, {0x13, "nl"}, {0x14, "nb"}, {0x15, "pl"}, {0x16, "pt"}, {0x19, "ru"},
            {0x1D, "sv"}, {0x1E, "th"}, {0x1F, "tr"}};
    // These two ids are tested before the table, which looks only at the primary language and
    // would reduce them to plain "pt" and "zh".
    if (id == 0x0816)
        return QLocale(QStringLiteral("pt_PT"));
    if (id == 0x0404)
        return QLocale(QStringLiteral("zh_TW"));
    // The low ten bits hold the primary language: 0x0407 & 0x3FF is 0x07, so "de", whatever the
    // country part says.
    for (const auto& [primary, code] : codes)
        if ((id & 0x3FF) == primary)
            return QLocale(QString::fromLatin1(code));
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

quint32 InterfaceLanguageId()
{
    // As every language source of the program reads it.
    const QString language
        = ReadUserIniString(QStringLiteral("common"), QStringLiteral("language")).trimmed();
    const TLanguageInfo& row = FindLanguageInfo(language);
    // FindLanguageInfo returns a row for any name, so the names are compared to see whether it is
    // the one asked for. An empty or unknown language gives 0x0409, which LocaleOfLanguageId turns
    // into English.
    return language.compare(QLatin1String(row.Name), Qt::CaseInsensitive) == 0 ? row.LanguageLocale
                                                                               : 0x0409;
}

namespace {

// Texts Qt's own windows show that its translations lack for some languages (Qt 6 moved
// the file kinds of a file dialog's list to a context its Hebrew translation does not
// have, so "Folder" stayed English): the language file holds them, as it holds every
// other text a window of the program shows. Read once when the language is installed.
class TQtTextsFromLanguageFile : public QTranslator {
public:
    explicit TQtTextsFromLanguageFile(const QString& language)
        : QTranslator(QCoreApplication::instance())
    {
        const QString file = TLanguageSource::DefaultLanguageFileName();
        // Without a language file the hash stays empty, and InstallQtTranslations then discards
        // the translator.
        if (!QFileInfo::exists(file))
            return;
        QObject holder;
        holder.setObjectName(QStringLiteral("LanguageSource"));
        TLanguageSource source(&holder);
        // The same order of calls as in withTemporarySource, for the same reasons; here one source
        // serves several lookups.
        source.SetDefaultLanguageFile(false);
        source.SetLanguageFile(file);
        source.Loaded();
        source.SetLanguage(language);
        for (const auto& [context, text, key] : kTexts) {
            const QString translated = source.GetText(QLatin1String(key));
            // A text that is missing or empty is not stored, so Qt's own wording shows instead of
            // an error marker or a blank.
            if (!translated.isEmpty() && !translated.startsWith(kErrorPrefix))
                m_texts.insert(
                    QLatin1String(context) + QLatin1Char('\n') + QLatin1String(text), translated);
        }
    }
    bool isEmpty() const override { return m_texts.isEmpty(); }
    QString translate(
        const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        // An unknown text gives a null string, which tells Qt to ask the next translator. The line
        // feed keeps context and text apart in the key, just as the constructor builds it.
        return m_texts.value(
            QLatin1String(context) + QLatin1Char('\n') + QLatin1String(sourceText));
    }

private:
    struct QtText {
        const char* context;
        const char* text;
        const char* key;
    };
    // The first two strings must match Qt's context and source text letter for letter, or
    // translate finds nothing.
    static constexpr QtText kTexts[] = {
        {"QAbstractFileIconProvider", "Folder", "TxtKindFolder"},
        {"QAbstractFileIconProvider", "Drive", "TxtKindDrive"},
        {"QAbstractFileIconProvider", "Shortcut", "TxtKindShortcut"},
        {"QAbstractFileIconProvider", "Unknown", "TxtKindUnknown"},
    };
    QHash<QString, QString> m_texts;
};

} // namespace

bool InstallQtTranslations(const QString& language)
{
    // Dates, month names and amounts follow the interface language too, so a German window
    // never shows an English month or a decimal point beside a decimal comma.
    QLocale::setDefault(InterfaceLocale(language));
    // The application owns both translators and may delete them first; a QPointer then becomes
    // null, so a later call does not touch a deleted object.
    static QPointer<QTranslator> installed;
    static QPointer<QTranslator> ours;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (ours) {
        QCoreApplication::removeTranslator(ours);
        delete ours;
    }
    bool qtTranslated = false;
    const QString code = QtLanguageCode(language);
    // Qt's source texts are English already, so that language needs no file and the function
    // returns false for it.
    if (!code.isEmpty() && code != QLatin1String("en") && QCoreApplication::instance()) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // German, for example, loads "qtbase_de" from Qt's translations directory; if loading or
        // installing fails, the translator is deleted at once.
        if (translator->load(QStringLiteral("qtbase_") + code,
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(translator)) {
            installed = translator;
            qtTranslated = true;
        } else {
            delete translator;
        }
    }
    if (QCoreApplication::instance()) {
        // Installed last, so that it is asked first: where Qt's translation names a text too
        // (German "Verzeichnis"), the window still says what the program says everywhere else
        // ("Ordner").
        auto* texts = new TQtTextsFromLanguageFile(language);
        if (texts->isEmpty() || !QCoreApplication::installTranslator(texts))
            delete texts;
        else
            ours = texts;
    }
    // Tells only whether Qt's own translation is in place; the texts from the language file may be
    // installed even when this is false.
    return qtTranslated;
}

} // namespace albumen
