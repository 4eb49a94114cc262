/*
 * Runs a modal window in which the user edits a formatted text, which ResultRtf hands back as RTF.
 * The constructor builds the controls, InitDialog fills them, and SizeEditorWindow relies on the
 * text width that InitDialog stored. Menu, toolbar and popup entries reach command() by object
 * name, while the format controls go through StyleClick, which merges changes into the editor.
 * EditorSelectionChange works the other way and copies the selection's format to the controls;
 * FUpdating keeps the two directions from triggering each other, and FCreated holds refreshes back
 * until construction is done. A side panel offers stored texts from two dBASE tables, the
 * program's and the user's own.
 */
#include "editors/text/TfrmTextEditor.h"

#include "controls/ComponentTag.h"
#include "controls/FilterEdit.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/PopupMenus.h"
#include "controls/ZTFontComboBox.h"
#include "controls/ZTMenu.h"
#include "controls/ZTPopupMenu.h"
#include "controls/ZTToolBarBuilding.h"
#include "controls/ZTToolButton.h"
#include "controls/dialogs/ZTFileDialog.h"
#include "editors/text/TZTRichEdit.h"
#include "editors/text/TextCollections.h"
#include "editors/text/TextEditorGeometry.h"
#include "editors/text/TfrmFormatTemplatesEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CodePage.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/UnitWords.h"
#include "foundation/ui/WriteFailureText.h"
#include "imaging/text/RtfLayout.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/richtext/RtfReader.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace albumen {

namespace {

// Window size and page scale are both computed at this one resolution, so they agree with each
// other whatever screen the window is on.
constexpr int kEditorScreenDpi = 96;

// Red goes into the lowest byte and blue into the third: QColor(255, 128, 0) becomes 0x0080FF.
TColor toControlColor(const QColor& c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

// Bits above the third byte are dropped, so a special value such as kTemplateNoColor would turn
// into an ordinary colour. Callers test for it first.
QColor toQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Paragraph numbers are 0 left, 1 right, 2 centred, 3 justified. The toolbar shows centre before
// right, so its order cannot be used as the number.
int paragraphOf(Qt::Alignment a)
{
    if (a & Qt::AlignJustify)
        return 3;
    if (a & Qt::AlignHCenter)
        return 2;
    if (a & (Qt::AlignRight))
        return 1;
    // Left is the fallback, so an alignment with no horizontal flag set counts as left too.
    return 0;
}

// Inverse of paragraphOf. AlignAbsolute keeps left and right physical; without it Qt swaps the two
// in a right-to-left paragraph.
Qt::Alignment alignmentOfParagraph(int paragraph)
{
    switch (paragraph) {
    case 1:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    }
}

// A format without a brush has no colour of its own and counts as black, so unset text next to
// explicitly black text is not reported as mixed.
QColor foregroundOf(const QTextCharFormat& f)
{
    return f.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : f.foreground().color();
}

// The template list draws each item as a preview: the name in the template's font,
// its size and alignment in a strip at the right.
class TemplateItemDelegate : public QStyledItemDelegate {
public:
    // The image list is borrowed, not owned, and may be null; paint then leaves out the alignment
    // picture.
    TemplateItemDelegate(QObject* parent, const TImageList* images)
        : QStyledItemDelegate(parent),
          m_images(images)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The height decides the layout in paint, which derives the right-hand strip from it. The
        // width equals the minimum that LoadFormatTemplateList gives the drop-down view.
        return {200, 36};
    }
    void paint(
        QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The stored template string travels in UserRole, so the preview needs nothing but the
        // model; DisplayRole supplies just the caption.
        const TFormatTemplate t = ParseFormatTemplate(index.data(Qt::UserRole).toString());
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, option.palette.base());
        QRect inner = r.adjusted(4, 4, -4, -4);
        p->fillRect(inner, QColor(0xC0, 0xC0, 0xC0));
        // The strip is as wide as the grey area is high. In a 200 by 36 row the grey area is 192
        // by 28, the name box 162 by 26, and the strip to the right of the box 29 wide.
        const int strip = r.height() - 8;
        QRect box = inner.adjusted(1, 1, -1 - strip, -1);
        p->fillRect(box, option.palette.base());
        if (option.state & QStyle::State_Selected) {
            p->setPen(QPen(option.palette.highlight().color(), 2));
            p->drawRect(r.adjusted(1, 1, -1, -1));
        }
        // QRect::right() is the last pixel inside the box, hence the 1 added for the left edge.
        QRect stripRect(box.right() + 1, inner.top(), inner.right() - box.right(), inner.height());
        // The alignment code counts in the order of the toolbar pictures from 24 on: code 1 draws
        // picture 25, the one on tbAlignCenter. It is not the paragraph number used by
        // paragraphOf.
        if (m_images)
            m_images->Draw(*p, stripRect.left() + (stripRect.width() - 16) / 2, stripRect.top(),
                24 + t.alignment);
        QFont small(QStringLiteral("Tahoma"));
        small.setPointSizeF(7);
        p->setFont(small);
        p->setPen(Qt::black);
        p->drawText(stripRect.adjusted(0, 14, 0, 0), Qt::AlignCenter,
            QString::number(t.size) + UnitSuffix(UnitWord::Points));
        QFont preview(t.font);
        // Keeps the preview within the row: a template of 48 points is drawn at 16, and one
        // without a size at 8. The strip still prints the stored size.
        preview.setPointSizeF(std::min(t.size > 0 ? t.size : 8, 16));
        // Style bits are 1 bold, 2 italic and 4 underline, the same as styleBits() builds.
        preview.setBold(t.style & 1);
        preview.setItalic(t.style & 2);
        preview.setUnderline(t.style & 4);
        p->setFont(preview);
        p->setPen(t.color == kTemplateNoColor ? QColor(Qt::black) : toQColor(t.color));
        // A long name is cut at the box instead of running over the strip. The restore below lifts
        // the clipping again for the next row.
        p->setClipRect(box);
        p->drawText(box.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            index.data(Qt::DisplayRole).toString());
        p->restore();
    }

private:
    const TImageList* m_images;
};

// Find and replace: small dialogs of our own over QTextDocument::find.
class TSearchDialog : public QDialog {
public:
    // labels: the captions of the search and the replacement box ("Fi&nd what:;...").
    TSearchDialog(QWidget* parent, bool replace, const QString& text, const QStringList& labels)
        : QDialog(parent)
    {
        // The button texts stay empty here; command() sets them from the language texts before it
        // shows the dialog.
        setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
        auto* layout = new QVBoxLayout(this);
        // Each box is named by its caption, which also gives it an access key.
        auto* fields = new QFormLayout;
        layout->addLayout(fields);
        auto field
            = [this, fields](const char* name, const QString& caption, const QString& value) {
                  auto* edit = new QLineEdit(value, this);
                  edit->setObjectName(QString::fromLatin1(name));
                  auto* label = new QLabel(caption, this);
                  // The label's name comes from the box's by cutting the first four letters:
                  // editSearch gives labSearch.
                  label->setObjectName(QStringLiteral("lab") + edit->objectName().mid(4));
                  label->setBuddy(edit);
                  fields->addRow(label, edit);
                  return edit;
              };
        // value() yields an empty caption when the language text has fewer parts than expected,
        // where at() would fail.
        search = field("editSearch", labels.value(0), text);
        if (replace)
            replacement = field("editReplace", labels.value(1), QString());
        auto* buttons = new QHBoxLayout;
        findButton = new QPushButton(this);
        findButton->setObjectName(QStringLiteral("btFindNext"));
        // Enter in the search box presses this button, so a search can be started and repeated
        // from the keyboard.
        findButton->setDefault(true);
        buttons->addWidget(findButton);
        if (replace) {
            replaceButton = new QPushButton(this);
            replaceButton->setObjectName(QStringLiteral("btReplace"));
            replaceAllButton = new QPushButton(this);
            replaceAllButton->setObjectName(QStringLiteral("btReplaceAll"));
            buttons->addWidget(replaceButton);
            buttons->addWidget(replaceAllButton);
        }
        auto* close = new QPushButton(this);
        close->setObjectName(QStringLiteral("btClose"));
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(close);
        layout->addLayout(buttons);
    }
    QLineEdit* search = nullptr;
    // Stays null in the find dialog, as do replaceButton and replaceAllButton; use them only when
    // the dialog was made with replace set.
    QLineEdit* replacement = nullptr;
    QPushButton* findButton = nullptr;
    QPushButton* replaceButton = nullptr;
    QPushButton* replaceAllButton = nullptr;
};

} // namespace

// Collects the character formats the selection touches and reduces them to one answer. The first
// format sets the value, and a later one that differs marks it as mixed: an empty font, size 0 or
// colorMixed.
TSelectionFormat ReadSelectionFormat(const QTextEdit& editor)
{
    TSelectionFormat result;
    const QTextCursor cursor = editor.textCursor();
    QList<QTextCharFormat> formats;
    if (cursor.hasSelection()) {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        // Starts at the paragraph holding the selection's start and stops at the first one that
        // begins at or after its end.
        for (QTextBlock b = editor.document()->findBlock(start); b.isValid() && b.position() < end;
             b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Both ranges exclude their end. With 5 to 8 selected, a run covering 8 to 12
                // fails the second test and one covering 2 to 5 the first, so neighbours that
                // merely touch do not count.
                if (f.position() + f.length() > start && f.position() < end)
                    formats << f.charFormat();
            }
    }
    // Reached without a selection, and also when the selection spans only empty paragraphs, which
    // have no fragments. The list is never empty after this, so first() below is valid.
    if (formats.isEmpty())
        formats << editor.currentCharFormat();
    const QTextCharFormat& first = formats.first();
    const QStringList families = first.fontFamilies().toStringList();
    result.font = families.value(0);
    result.size = first.fontPointSize();
    result.color = toControlColor(foregroundOf(first));
    // Start as true and are narrowed by each format, so a button shows as pressed only when the
    // whole selection has the style.
    result.bold = result.italic = result.underline = true;
    for (const QTextCharFormat& f : std::as_const(formats)) {
        if (f.fontFamilies().toStringList().value(0) != result.font)
            result.font.clear();
        // 12 and 14 points together give 0, which EditorSelectionChange shows as an empty size
        // box.
        if (f.fontPointSize() != first.fontPointSize())
            result.size = 0;
        if (toControlColor(foregroundOf(f)) != result.color)
            result.colorMixed = true;
        result.bold = result.bold && f.fontWeight() >= QFont::Bold;
        result.italic = result.italic && f.fontItalic();
        result.underline = result.underline && f.fontUnderline();
    }
    // With a single format an empty family can only mean that the format names none, so the text
    // is shown in the document's default font. With several formats empty stands for mixed and
    // stays.
    if (result.font.isEmpty() && formats.size() == 1)
        result.font = editor.document()->defaultFont().family();
    if (result.size == 0 && formats.size() == 1)
        result.size = editor.document()->defaultFont().pointSizeF();
    // Alignment and bullet come from the paragraph holding the cursor; the other selected
    // paragraphs are not compared.
    result.paragraph = paragraphOf(cursor.blockFormat().alignment());
    result.bullet = cursor.currentList() != nullptr;
    return result;
}

TfrmTextEditor::TfrmTextEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTextEditor"));
    // The questions to the user go through replaceable functions, so the window can be driven
    // without message boxes, file choosers or a template dialog. These are the defaults.
    AskUser = [](const QString& text, int type, int buttons) {
        return MessageDlgW(text, type, buttons);
    };
    ChooseFile = [this](bool save) {
        const QString filter = Text(QStringLiteral("TxtFileFilter")).isEmpty()
            ? QStringLiteral("Rich text (*.rtf);;Text (*.txt)")
            : Text(QStringLiteral("TxtFileFilter"));
        // The rtf suffix is passed for saving only; an empty name coming back means the user
        // cancelled, which command() tests.
        return ChooseFileName(this, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen,
            filter, QString(), save ? QStringLiteral("rtf") : QString());
    };
    // The button is looked up when the chooser opens, not now: the toolbar does not exist yet at
    // this point.
    ChooseColor = [this](TColor& color) {
        return ChooseTextColor(Action(QStringLiteral("tbColor"))
                ? static_cast<QWidget*>(ToolButtonOf(m_toolBar1, Action(QStringLiteral("tbColor"))))
                : this,
            color);
    };
    AskTitle = [this](QString& title) {
        QStringList titles;
        // The condition also covers a null root, which LoadTextDatabase leaves when the
        // collections could not be opened; the list of titles is empty then.
        for (int i = 0; FUserRoot && i < FUserRoot->childCount(); ++i)
            titles << FUserRoot->child(i)->text(0);
        return AskTextTitle(this, titles, title, AskUser);
    };
    RunTemplateEditor = [this] {
        TfrmFormatTemplatesEdit dialog(this);
        dialog.LoadFormatTemplates();
        // Changes are stored on acceptance only. The false result tells EditFormatTemplates that
        // it need not reload the list.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        dialog.SaveFormatTemplates();
        return true;
    };

    // The picture numbers in buildForm, buildMenus and buildPopup are positions in this list, so
    // it must be filled before any of them runs.
    m_images = CreateImageList(16, 16);
    m_disabledImages = CreateImageList(16, 16);
    for (const char* area : {"ZT_IL_STANDARD", "ZT_IL_TEXTEDIT", "ZT_IL_FORMATTEMPLATE"})
        LoadImageLists(m_images.get(), m_disabledImages.get(), QString::fromLatin1(area));

    buildForm();
    buildMenus();
    // Text() returns empty strings until this is set, so buildPopup, which takes its captions
    // through Text(), has to come afterwards. btOK and btCancel, looked up next, come from
    // buildForm.
    LNGSource = TLanguageSource::Attach(this);
    AdjustFontsForLanguage(LNGSource->Language(),
        {findChild<QWidget*>(QStringLiteral("btOK")),
            findChild<QWidget*>(QStringLiteral("btCancel"))},
        3);
    buildPopup();

    // font list and sizes
    QStringList fonts;
    ReadConfigList(QStringLiteral("fonts"), fonts);
    m_cbFont->SetFilter(fonts);
    m_cbFont->SetUseFonts(ReadConfigValue(QStringLiteral("ttfpreview"), QStringLiteral("fonts"))
        != QLatin1String("0"));
    const QString defaultFont = ReadConfigValue(QStringLiteral("default"), QStringLiteral("fonts"));
    // The match ignores case. An unknown default falls back to the first font, and an empty list
    // to no selection.
    const int fontIndex = m_cbFont->findText(defaultFont, Qt::MatchFixedString);
    m_cbFont->setCurrentIndex(fontIndex >= 0 ? fontIndex : (m_cbFont->count() > 0 ? 0 : -1));
    // Empty parts are skipped, so 8;10;;12 yields three sizes.
    FSizes = ReadConfigValue(QStringLiteral("sizes"), QStringLiteral("fonts"))
                 .split(u';', Qt::SkipEmptyParts);
    m_cbFontSize->addItems(FSizes);

    // Justified alignment is offered only when the setting is exactly 1; a missing setting hides
    // the button.
    Action(QStringLiteral("tbAlignJustify"))
        ->setVisible(ReadConfigValue(QStringLiteral("justify"), QStringLiteral("texteditor"))
            == QLatin1String("1"));

    // Needs the combo box from buildForm. InitDialog later relies on the list being there, since
    // an empty text starts with the first template.
    LoadFormatTemplateList();
    LoadTextDatabase();

    m_editor->document()->setModified(false);
    m_editor->RightEdgeLine = true;
    // Up to here EditorSelectionChange, UpdateEditorCommands and UpdatePageWidth return at once,
    // so signals sent while the controls were being filled changed nothing. Set it only when the
    // controls are complete.
    FCreated = true;
    drawWindowColorButton();
    drawColorButton(false, 0);
}

TfrmTextEditor::~TfrmTextEditor()
{
    // An exception leaving a destructor would end the program, so a failure to close a table or to
    // store the layout is dropped.
    try {
        // The members of this class go before the child widgets do, so a late signal of the editor
        // would otherwise run a slot on a half-destroyed window.
        disconnect(m_editor, nullptr, this, nullptr);
        FDbf.Close();
        FMyDbf.Close();
        // Reads the splitters, which are child widgets and still alive in this destructor.
        SaveEditorLayout();
    } catch (...) {
    }
}

QString TfrmTextEditor::Text(const QString& key) const
{
    // Gives an empty string before the language source is attached; ChooseFile has a built-in
    // filter for an empty text.
    return LNGSource ? LNGSource->GetText(key) : QString();
}

QLabel* TfrmTextEditor::StatusPanel(int index) const
{
    // Null for an index outside 0 to 2.
    return index >= 0 && index < 3 ? m_status[index] : nullptr;
}

QAction* TfrmTextEditor::Action(const QString& name) const
{
    // Searches the children at any depth, so toolbar, menu and popup actions are all found by
    // name. The result is null for an unknown name; callers using a fixed name often rely on the
    // action existing.
    return findChild<QAction*>(name);
}

// Creates the toolbars, editor, side panel and status bar and connects them. The object names
// matter: command(), StyleClick and Action() depend on them.
void TfrmTextEditor::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menu = new QMenuBar(this);
    m_menu->setObjectName(QStringLiteral("mnuMain"));
    // Keeps the menu inside the window, even on platforms that would move it to a shared bar at
    // the top of the screen.
    m_menu->setNativeMenuBar(false);
    layout->setMenuBar(m_menu);

    // The object name doubles as the command name, so renaming an action also means changing the
    // comparison in command().
    auto action = [this](const QString& name, int image, bool checkable = false) {
        auto* a = new QAction(this);
        a->setObjectName(name);
        a->setCheckable(checkable);
        if (image >= 0)
            a->setIcon(m_images->Icon(image));
        connect(a, &QAction::triggered, this, [this, name] { command(name); });
        return a;
    };

    const auto toolBar = [this](QWidget* parent, const char* name) {
        return CreateToolBar(
            parent, QLatin1String(name), QSize(23, 22), m_images.get(), m_disabledImages.get());
    };
    m_toolBar = toolBar(this, "ToolBar");
    // The number is the position in the image list. An empty name stands for a divider and its -1
    // is not used.
    for (auto [name, image] :
        std::initializer_list<std::pair<const char*, int>>{{"tbNew", 0}, {"tbOpen", 1},
            {"tbSave", 2}, {"tbSaveDatabase", 13}, {"", -1}, {"tbUndo", 3}, {"tbRedo", 4}, {"", -1},
            {"tbCut", 5}, {"tbCopy", 6}, {"tbPaste", 8}, {"tbDelete", 7}, {"", -1}, {"tbFind", 10},
            {"tbReplace", 11}, {"", -1}, {"tbWindowColor", 12}, {"tbHelp", 9}}) {
        if (!*name)
            AddToolDivider(m_toolBar, QString());
        else
            AddToolButton(m_toolBar, action(QString::fromLatin1(name), image), image);
    }
    // The panel at the right end holding OK and Cancel takes the room the buttons leave.
    m_align = new QWidget(ToolBarWidget(m_toolBar));
    m_align->setObjectName(QStringLiteral("Align"));
    auto* alignLayout = new QHBoxLayout(m_align);
    alignLayout->setContentsMargins(0, 0, 4, 0);
    alignLayout->addStretch();
    auto* btOK = new QPushButton(m_align);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setFixedWidth(75);
    // A dialog makes an auto-default button react to Enter. Enter in the size box applies the size
    // and must not close the window as well.
    btOK->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, [this] { done(1); });
    auto* btCancel = new QPushButton(m_align);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setFixedWidth(75);
    btCancel->setAutoDefault(false);
    // Cancelling ends with 2, as Escape and mnuFileCancel do, not with QDialog::Rejected, which is
    // 0. A caller should test for 1 to see acceptance.
    connect(btCancel, &QPushButton::clicked, this, [this] { done(2); });
    alignLayout->addWidget(btOK);
    alignLayout->addWidget(btCancel);
    AddToolItem(m_toolBar, m_align);
    FillToolBarGap(m_toolBar, m_align);
    layout->addWidget(ToolBarWidget(m_toolBar));

    m_toolBar1 = toolBar(this, "ToolBar1");
    m_cbFormatTemplates = new QComboBox(ToolBarWidget(m_toolBar1));
    m_cbFormatTemplates->setObjectName(QStringLiteral("cbFormatTemplates"));
    m_cbFormatTemplates->setMaxVisibleItems(6);
    m_cbFormatTemplates->setMinimumWidth(140);
    m_cbFormatTemplates->setItemDelegate(
        new TemplateItemDelegate(m_cbFormatTemplates, m_images.get()));
    m_cbFormatTemplates->resize(140, 22);
    AddToolItem(m_toolBar1, m_cbFormatTemplates);
    // activated comes from a user's choice only, also when the same entry is picked again. The
    // setCurrentIndex calls in SelectMatchingTemplate therefore apply nothing.
    connect(m_cbFormatTemplates, qOverload<int>(&QComboBox::activated), this, [this] {
        if (FUpdating)
            return;
        ApplyFormatTemplate();
        m_editorView->setFocus();
    });
    m_cbFont = new TZTFontComboBox(ToolBarWidget(m_toolBar1));
    m_cbFont->setObjectName(QStringLiteral("cbFont"));
    m_cbFont->setMaxVisibleItems(16);
    m_cbFont->resize(m_cbFont->sizeHint().width(), 22);
    AddToolItem(m_toolBar1, m_cbFont);
    connect(
        m_cbFont, qOverload<int>(&QComboBox::activated), this, [this] { StyleClick(m_cbFont); });
    m_cbFontSize = new QComboBox(ToolBarWidget(m_toolBar1));
    m_cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    m_cbFontSize->setEditable(true);
    m_cbFontSize->setMaxVisibleItems(16);
    // A typed size is applied to the text but not added to the list of offered sizes.
    m_cbFontSize->setInsertPolicy(QComboBox::NoInsert);
    // digits and Backspace only
    m_cbFontSize->lineEdit()->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), m_cbFontSize));
    m_cbFontSize->setMinimumWidth(50);
    m_cbFontSize->resize(50, 22);
    AddToolItem(m_toolBar1, m_cbFontSize);
    connect(m_cbFontSize, qOverload<int>(&QComboBox::activated), this,
        [this] { StyleClick(m_cbFontSize); });
    connect(m_cbFontSize->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!m_cbFontSize->currentText().isEmpty())
            StyleClick(m_cbFontSize);
    });
    // Also applies a typed size when the focus leaves the box. Enter sends this signal as well as
    // returnPressed; the second pass merely sets the same size again.
    connect(m_cbFontSize->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!m_cbFontSize->currentText().isEmpty() && !FUpdating)
            StyleClick(m_cbFontSize);
    });

    // Swaps the connection to command() for one to StyleClick, which needs the sender. Left in
    // place, the first connection would call command() with a name it does not handle.
    auto styleAction = [&](const char* name, int image, bool checkable) {
        QAction* a = action(QString::fromLatin1(name), image, checkable);
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [this, a] { StyleClick(a); });
        // The tag holds the on or off state that StyleClick flips and styleBits() adds up.
        a->setProperty("tag", 0);
        AddToolButton(m_toolBar1, a, image);
        return a;
    };
    // The rich edit control's own format keys: they act like the buttons, on the selection or
    // on what is typed next, and keep the buttons' state.
    const auto formatKey = [](QAction* a, QKeyCombination key) {
        a->setShortcut(QKeySequence(key));
        a->setShortcutContext(Qt::WindowShortcut);
    };
    formatKey(styleAction("tbBold", 20, true), Qt::CTRL | Qt::Key_B);
    formatKey(styleAction("tbItalic", 21, true), Qt::CTRL | Qt::Key_I);
    formatKey(styleAction("tbUnderline", 22, true), Qt::CTRL | Qt::Key_U);
    // the colour button shows the chosen colour, not a picture of the strip
    AddToolButton(m_toolBar1, action(QStringLiteral("tbColor"), 23), -1);
    styleAction("tbBullet", 17, true);
    // An action group is exclusive by default, so checking one alignment releases the others.
    auto* alignGroup = new QActionGroup(this);
    for (auto [name, image, key] : std::initializer_list<std::tuple<const char*, int, Qt::Key>>{
             {"tbAlignLeft", 24, Qt::Key_L}, {"tbAlignCenter", 25, Qt::Key_E},
             {"tbAlignRight", 26, Qt::Key_R}, {"tbAlignJustify", 27, Qt::Key_J}}) {
        QAction* a = styleAction(name, image, true);
        formatKey(a, Qt::CTRL | key);
        alignGroup->addAction(a);
    }
    // The divider has a name because InitDialog hides it together with the vertical alignment
    // buttons.
    AddToolDividerAction(m_toolBar1, QStringLiteral("tbSep9"));
    auto* vGroup = new QActionGroup(this);
    int tag = 0;
    for (auto [name, image] : std::initializer_list<std::pair<const char*, int>>{
             {"tbAlignTop", 30}, {"tbAlignMiddle", 31}, {"tbAlignBottom", 32}}) {
        QAction* a = styleAction(name, image, true);
        // Overwrites the 0 set by styleAction. For these three the tag is no switch but the value
        // StyleClick copies to FVAlign: 0 top, 1 middle, 2 bottom.
        a->setProperty("tag", tag++);
        vGroup->addAction(a);
    }
    layout->addWidget(ToolBarWidget(m_toolBar1));

    m_splitter1 = new QSplitter(Qt::Horizontal, this);
    m_splitter1->setObjectName(QStringLiteral("Splitter1"));
    auto* editorArea = new QWidget(m_splitter1);
    auto* editorLayout = new QVBoxLayout(editorArea);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    m_ruler = new TRsRuler(editorArea);
    m_ruler->setObjectName(QStringLiteral("Ruler"));
    editorLayout->addWidget(m_ruler);
    m_editorView = new TZTRichEditView(editorArea);
    m_editorView->setObjectName(QStringLiteral("EditorView"));
    m_editor = m_editorView->Editor();
    // A new width of the view changes the page scale and with it the ruler.
    m_editorView->OnResize = [this] { UpdatePageWidth(); };
    m_editor->setObjectName(QStringLiteral("Editor"));
    editorLayout->addWidget(m_editorView);
    m_splitter1->addWidget(editorArea);

    m_panRight = new QWidget(m_splitter1);
    m_panRight->setObjectName(QStringLiteral("panRight"));
    auto* sideLayout = new QVBoxLayout(m_panRight);
    sideLayout->setContentsMargins(2, 0, 0, 0);
    TZTToolBar* toolBar2 = toolBar(m_panRight, "ToolBar2");
    AddToolButton(toolBar2, action(QStringLiteral("tbTextInsert"), 18), 18);
    AddToolButton(toolBar2, action(QStringLiteral("tbTextDelete"), 19), 19);
    sideLayout->addWidget(ToolBarWidget(toolBar2));
    auto* labTextFilter = new QLabel(m_panRight);
    labTextFilter->setObjectName(QStringLiteral("labTextFilter"));
    sideLayout->addWidget(labTextFilter);
    m_editTextSearch = new QLineEdit(m_panRight);
    m_editTextSearch->setObjectName(QStringLiteral("editTextSearch"));
    sideLayout->addWidget(m_editTextSearch);
    connect(m_editTextSearch, &QLineEdit::textChanged, this,
        [this](const QString& text) { FilterTextTree(*m_tree, text); });
    m_splitter2 = new QSplitter(Qt::Vertical, m_panRight);
    m_splitter2->setObjectName(QStringLiteral("Splitter2"));
    m_tree = new QTreeWidget(m_splitter2);
    m_tree->setObjectName(QStringLiteral("VST"));
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup expects screen coordinates, while the tree reports a position within its viewport.
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { showPopup(m_tree->viewport()->mapToGlobal(at), true); });
    // Selecting an entry shows it in the preview, and a null item, as after clearing the tree,
    // empties the preview. The tree has no items yet, so m_preview is set before this can run.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowCollectionText(item, false);
        else
            m_preview->clear();
        UpdateEditorCommands();
    });
    // A double click inserts the text into the editor instead of previewing it.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item) { ShowCollectionText(item, true); });
    m_preview = new QTextEdit(m_splitter2);
    m_preview->setObjectName(QStringLiteral("Preview"));
    m_preview->setReadOnly(true);
    m_splitter2->addWidget(m_tree);
    m_splitter2->addWidget(m_preview);
    m_splitter2->setSizes({300, 140});
    // More room goes to the list; the preview keeps its height.
    m_splitter2->setStretchFactor(0, 1);
    m_splitter2->setStretchFactor(1, 0);
    sideLayout->addWidget(m_splitter2);
    m_splitter1->addWidget(m_panRight);
    m_splitter1->setStretchFactor(0, 1);
    m_splitter1->setSizes({600, 180});
    layout->addWidget(m_splitter1, 1);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    const int widths[] = {100, 100, 50};
    for (int i = 0; i < 3; ++i) {
        m_status[i] = new QLabel(m_statusBar);
        m_status[i]->setMinimumWidth(widths[i]);
        if (i == 1)
            m_status[i]->setAlignment(Qt::AlignCenter);
        m_statusBar->addWidget(m_status[i]);
    }
    layout->addWidget(m_statusBar);

    // Content the editor is about to insert takes the same route as Paste(), including the font
    // check. The return value says whether anything was inserted.
    m_editor->InsertHandler = [this](const QMimeData* data) { return PasteMimeData(data); };
    m_editor->OnRightButton = [this](const QPoint& at) { showPopup(at, false); };
    // Insert may switch between inserting and overwriting without moving the caret, so no cursor
    // signal would refresh the status bar.
    m_editor->OnKeyDown = [this](int key) {
        if (key == Qt::Key_Insert)
            updateCaretStatus();
    };
    // Both signals are needed: a caret move without a selection sends only the first, and a
    // selection can change while the caret stays where it is.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] { EditorSelectionChange(); });
    connect(m_editor, &QTextEdit::selectionChanged, this, [this] { EditorSelectionChange(); });
    connect(m_editor, &QTextEdit::textChanged, this, [this] { UpdateEditorCommands(); });
    connect(m_editor->document(), &QTextDocument::modificationChanged, this,
        [this] { UpdateEditorCommands(); });
    // The clipboard can change while another program is in front; this keeps the paste commands up
    // to date.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
        [this] { UpdateEditorCommands(); });
    m_editorView->setFocus();
}

// Builds the menus from one table. The actions send their names to command(), where a menu entry
// and its toolbar twin share a branch.
void TfrmTextEditor::buildMenus()
{
    struct Item {
        const char* menu;
        const char* name;
        const char* key;
        int image;
    };
    // An empty name makes a separator, a null key means no shortcut and image -1 no picture. The
    // order of the rows is the order in the menu.
    static const Item items[] = {
        {"mnuFile", "mnuFileNew", "Ctrl+N", 0},
        {"mnuFile", "mnuFileOpen", "Ctrl+O", 1},
        {"mnuFile", "mnuFileSave", "Ctrl+S", 2},
        {"mnuFile", "mnuFileSaveDatabase", "Ctrl+D", 13},
        {"mnuFile", "", nullptr, -1},
        {"mnuFile", "mnuFileOK", nullptr, -1},
        {"mnuFile", "mnuFileCancel", nullptr, -1},
        {"mnuEdit", "mnuEditUndo", "Ctrl+Z", 3},
        {"mnuEdit", "mnuEditRedo", "Ctrl+Y", 4},
        {"mnuEdit", "", nullptr, -1},
        {"mnuEdit", "mnuEditCut", "Ctrl+X", 5},
        {"mnuEdit", "mnuEditCopy", "Ctrl+C", 6},
        {"mnuEdit", "mnuEditPaste", "Ctrl+V", 8},
        {"mnuEdit", "mnuEditDelete", "Ctrl+Del", 7},
        {"mnuEdit", "mnuEditSelectAll", "Ctrl+A", -1},
        {"mnuEdit", "", nullptr, -1},
        {"mnuEdit", "mnuEditFind", "Ctrl+F", 10},
        {"mnuEdit", "mnuEditFindNext", "F3", -1},
        {"mnuEdit", "mnuEditReplace", "Ctrl+H", 11},
        {"mnuEdit", "", nullptr, -1},
        {"mnuEdit", "mnuEditAddFormatTemplate", nullptr, -1},
        {"mnuEdit", "mnuEditFormatTemplates", nullptr, -1},
        {"mnuHelp", "mnuHelpIndex", "F1", 9},
    };
    QMap<QString, QMenu*> menus;
    for (const char* name : {"mnuFile", "mnuEdit", "mnuHelp"}) {
        QMenu* menu = m_menu->addMenu(QString());
        menu->setObjectName(QString::fromLatin1(name));
        // A QMenu and the action that shows its title are two objects. The title is named
        // separately, for example mnuFileAction, so that it can be found too.
        menu->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
        menus.insert(QString::fromLatin1(name), menu);
    }
    for (const Item& item : items) {
        QMenu* menu = menus.value(QString::fromLatin1(item.menu));
        if (!*item.name) {
            menu->addSeparator();
            continue;
        }
        const QString name = QString::fromLatin1(item.name);
        auto* a = new QAction(menu);
        a->setObjectName(name);
        if (item.key)
            a->setShortcut(QKeySequence(QString::fromLatin1(item.key)));
        // The shortcuts work wherever the focus is within this window, not just in the editor.
        a->setShortcutContext(Qt::WindowShortcut);
        if (item.image >= 0)
            a->setIcon(m_images->Icon(item.image));
        connect(a, &QAction::triggered, this, [this, name] { command(name); });
        menu->addAction(a);
    }
}

// The popup of the editor and of the collection tree, from its item table: Tags 256...
// serve the editor, 512... the tree.
void TfrmTextEditor::buildPopup()
{
    m_popup = new TZTPopupMenu(this);
    m_popup->setObjectName(QStringLiteral("Popup"));
    if (LNGSource && LNGSource->IsRightToLeftLanguage())
        m_popup->setLayoutDirection(Qt::RightToLeft);
    // Rows of a group are numbered upwards from its first tag, so the five rows with 256 become
    // 256 to 260. Inserting or moving a row shifts the tags and requires changes to the map below
    // and to the Popup names in UpdateEditorCommands. The third value is the picture.
    static const std::vector<TZTPopupItem> items = {{256, 0, 5, 0}, {256, 0, 6, 0}, {256, 0, 8, 0},
        {256, 0, 7, 0}, {256, 0, -1, 0}, {512, 0, 18, 0}, {512, 0, 19, 0}};
    BuildPopupMenu(m_popup, items, Text(QStringLiteral("TxtPopup")), [this](QObject* sender) {
        static const QMap<int, QString> commands = {{256, QStringLiteral("mnuEditCut")},
            {257, QStringLiteral("mnuEditCopy")}, {258, QStringLiteral("mnuEditPaste")},
            {259, QStringLiteral("mnuEditDelete")}, {260, QStringLiteral("mnuEditSelectAll")},
            {512, QStringLiteral("tbTextInsert")}, {513, QStringLiteral("tbTextDelete")}};
        // A tag missing from the map gives an empty name, which matches no command, so command()
        // only refreshes the states.
        command(commands.value(ComponentTag(sender)));
    });
    ApplyPopupImages(m_popup, m_images.get());
    HookRunTimeMenu(m_popup);
}

void TfrmTextEditor::showPopup(const QPoint& global, bool onTree)
{
    // Dropping the low eight bits leaves the group: 256 to 260 give 1 for the editor, 512 and 513
    // give 2 for the tree.
    for (QAction* a : m_popup->actions())
        a->setVisible((ComponentTag(a) >> 8) == (onTree ? 2 : 1));
    // The states are brought up to date before the menu opens, so it does not offer commands for
    // an outdated selection.
    UpdateEditorCommands();
    m_popup->popup(global);
}

// ---- filling the window --------------------------------------------------------------------

void TfrmTextEditor::InitDialog(const TInitData& data)
{
    DebugLog((data.spine ? QStringLiteral("TextEditor: InitDialog (Spine: ")
                         : QStringLiteral("TextEditor: InitDialog (Text: "))
        + data.id + u')');
    // The fill steps below change text, selection and formats; with this flag set, the resulting
    // signals do not update the controls halfway through.
    FUpdating = true;
    FSpine = data.spine;
    try {
        // SizeEditorWindow and UpdatePageWidth read this width, so InitDialog has to run before
        // the window is sized.
        FTextWidth = data.width;
        if (data.text.isEmpty()) {
            m_cbFormatTemplates->setCurrentIndex(m_cbFormatTemplates->count() > 0 ? 0 : -1);
            m_editor->clear();
            // The selection makes the template's alignment and format apply to the whole, still
            // empty, document.
            m_editor->selectAll();
            // ApplyFormatTemplate ends in EditorSelectionChange, which does nothing while the flag
            // is set.
            FUpdating = false; // the template's controls follow
            ApplyFormatTemplate();
            FUpdating = true;
        } else if (data.spine || data.kind != QLatin1String("simple")) {
            // Spine texts, and others whose kind is not simple, arrive as RTF and carry their own
            // formats; the font fields of data are not used for them.
            m_editor->SetRtf(RtfTextToAnsi(data.text.trimmed()));
        } else {
            m_editor->clear();
            if (data.rightToLeft) {
                // The default text option sets the direction of the paragraphs, and the layout
                // direction that of the editor widget itself.
                QTextOption option = m_editor->document()->defaultTextOption();
                option.setTextDirection(Qt::RightToLeft);
                m_editor->document()->setDefaultTextOption(option);
                m_editor->setLayoutDirection(Qt::RightToLeft);
            }
            m_editor->setPlainText(data.text);
            // A simple text has one format for everything, so the whole text is selected before
            // that format is merged.
            m_editor->selectAll();
            QTextCharFormat f;
            f.setFontFamilies({data.fontName});
            // A size of 0 or less falls back to 24 points.
            f.setFontPointSize(data.size > 0 ? data.size : 24);
            f.setFontWeight(data.style & 1 ? QFont::Bold : QFont::Normal);
            f.setFontItalic(data.style & 2);
            f.setFontUnderline(data.style & 4);
            if (data.color.isValid())
                f.setForeground(data.color);
            m_editor->mergeCurrentCharFormat(f);
            // Comes after the text is in place, because it acts on the selected paragraphs.
            setParagraphAlignment(SimpleAlignmentToParagraph(data.alignment, data.rightToLeft));
        }
        const char* buttons[] = {"tbAlignTop", "tbAlignMiddle", "tbAlignBottom"};
        // The value indexes the array of three names below, so 7 becomes 2 and -1 becomes 0.
        FVAlign = std::clamp(data.verticalAlignment, 0, 2);
        if (data.spine) {
            // A spine text offers no vertical alignment, so its buttons and their divider
            // disappear.
            for (const char* b : buttons)
                Action(QString::fromLatin1(b))->setVisible(false);
            Action(QStringLiteral("tbSep9"))->setVisible(false);
        } else {
            Action(QString::fromLatin1(buttons[FVAlign]))->setChecked(true);
        }
        SetWindowColor(data.windowColor);
    } catch (...) {
    }
    // Filling marks the document as modified. Without the reset, NewText and LoadTextFile would
    // ask about changes the user never made, and Undo would be offered for the initial text.
    m_editor->document()->setModified(false);
    FUpdating = false;
    // Must follow the reset of FUpdating, or the call returns at once. The controls now show the
    // format of the text just loaded.
    EditorSelectionChange();
    UpdateEditorCommands();
    // Drops the selection left by the fill steps; otherwise the first typed character would
    // replace the whole text.
    m_editor->moveCursor(QTextCursor::End);
}

// Switches the editor between the normal background and a black one with white default text. Only
// the palette changes: the document and colours set in the text stay as they are.
void TfrmTextEditor::SetWindowColor(int flag)
{
    FWindowColor = flag ? 1 : 0;
    QPalette p = m_editor->palette();
    p.setColor(QPalette::Base, FWindowColor ? QColor(Qt::black) : palette().color(QPalette::Base));
    p.setColor(QPalette::Text, FWindowColor ? QColor(Qt::white) : palette().color(QPalette::Text));
    m_editor->setPalette(p);
    drawWindowColorButton();
}

// Draws the button in the look a click would switch to: dark while the window is light, light
// while it is dark.
void TfrmTextEditor::drawWindowColorButton()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(
        QRect(0, 0, 16, 16), FWindowColor ? palette().color(QPalette::Base) : QColor(Qt::black));
    p.setPen(Qt::gray);
    // With a pen one pixel wide the outline covers pixels 0 to 15, so 15 is the right size for a
    // 16 pixel picture.
    p.drawRect(0, 0, 15, 15);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(FWindowColor ? QColor(Qt::black) : QColor(Qt::white));
    p.drawText(QRect(4, 1, 12, 15), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("T"));
    p.end();
    if (QAction* a = Action(QStringLiteral("tbWindowColor")))
        a->setIcon(QIcon(QPixmap::fromImage(image)));
}

void TfrmTextEditor::drawColorButton(bool mixed, TColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // A selection with several colours gets a question mark instead of a swatch, so no single
    // colour is suggested.
    if (mixed) {
        p.setPen(Qt::black);
        p.drawRect(0, 0, 15, 15);
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSizeF(7);
        p.setFont(font);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    } else {
        p.fillRect(QRect(2, 1, 13, 13), toQColor(color));
        p.setPen(Qt::black);
        p.drawRect(2, 1, 13, 13);
    }
    p.end();
    // Picture 23 is the one created for tbColor. Replacing it in the list, and not just on the
    // action, keeps users of the list in step; the count is tested because the pictures may have
    // failed to load.
    if (m_images->Count() > 23)
        m_images->Replace(23, image);
    if (QAction* a = Action(QStringLiteral("tbColor")))
        a->setIcon(QIcon(QPixmap::fromImage(image)));
}

// Sizes and centres the window before it is shown. It needs the width from InitDialog and the
// toolbar's real extent.
void TfrmTextEditor::SizeEditorWindow()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // The buttons have no final positions before the window is shown, so the toolbar is laid out
    // now; the right edge of its last button is read next.
    ArrangeToolBar(m_toolBar1);
    QWidget* last = ToolButtonOf(m_toolBar1, Action(QStringLiteral("tbAlignBottom")));
    const int toolBarRight = last ? last->geometry().right() : ToolBarWidget(m_toolBar1)->width();
    const TEditorWindowSize size = EditorWindowSize(
        FTextWidth, kEditorScreenDpi, toolBarRight, m_splitter1->handleWidth(), area);
    // Four pixels are taken off, but never below zero: 180 gives 176 and 3 gives 0.
    FSidePanelSize = std::max(0, size.side - 4);
    resize(size.window);
    m_splitter1->setSizes({size.window.width() - FSidePanelSize, FSidePanelSize});
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    // Comes last, since a size stored by the user replaces the computed one in FSidePanelSize.
    RestoreEditorLayout();
}

// Fits the page to the view and passes the same scale to ruler and editor, so the marks on the
// ruler stay over the text they measure.
void TfrmTextEditor::UpdatePageWidth()
{
    if (!FCreated)
        return;
    const int units = RulerUnitsFromMeasure(
        ReadUserIniInteger(QStringLiteral("settings"), QStringLiteral("measure")));
    // A negative result means the setting names no unit the ruler has; the ruler keeps its present
    // one.
    if (units >= 0)
        m_ruler->units = TRsRuler::Units(units);
    const TPageWidthView view = PageWidthView(
        FTextWidth, kEditorScreenDpi, m_editorView->viewport()->size(), m_ruler->nullPosition);
    m_ruler->scale = view.scale;
    m_ruler->lengthMillimetres = FTextWidth;
    m_ruler->nullPosition = 10;
    m_editorView->SetScale(view.scale);
    m_editor->SetPageWidth(FTextWidth, view.formatRect.left());
    m_ruler->update();
}

void TfrmTextEditor::RestoreEditorLayout()
{
    // An entry holds an open flag and a size: 1;180 is open at 180 pixels, 0;180 is closed but
    // remembers 180 for later. A size that is negative or not a number leaves the present one
    // unchanged.
    auto read = [](const QString& key, int& size) {
        const QString value = ReadUserIniString(QStringLiteral("texteditor"), key);
        bool ok = false;
        const int stored = GetToken(2, value, u';').toInt(&ok);
        if (ok && stored >= 0)
            size = stored;
        return GetToken(1, value, u';') == QLatin1String("1");
    };
    const bool sideOpen = read(QStringLiteral("splitter1"), FSidePanelSize);
    const bool previewOpen = read(QStringLiteral("splitter2"), FPreviewSize);
    // The side panel needs both loaded collections and the setting; the two commands that save to
    // the collection appear and disappear with it.
    const bool visible
        = FCollectionsLoaded && ReadConfigValue(QStringLiteral("textdb")) == QLatin1String("1");
    m_panRight->setVisible(visible);
    Action(QStringLiteral("mnuFileSaveDatabase"))->setVisible(visible);
    Action(QStringLiteral("tbSaveDatabase"))->setVisible(visible);
    // Before the first layout the splitter may be narrower than the window, so the larger of the
    // two widths is divided.
    const int total = std::max(m_splitter1->width(), width());
    m_splitter1->setSizes({total - (sideOpen ? FSidePanelSize : 0), sideOpen ? FSidePanelSize : 0});
    // A stored preview taller than the splitter still leaves the list at least one pixel, so no
    // negative size is passed.
    m_splitter2->setSizes(
        {std::max(1, m_splitter2->height() - FPreviewSize), previewOpen ? FPreviewSize : 0});
}

// Writes the entries RestoreEditorLayout reads, but only when the user has chosen to keep dialog
// layouts.
void TfrmTextEditor::SaveEditorLayout()
{
    if (!ReadUserIniBool(QStringLiteral("settings"), QStringLiteral("savedialogs")))
        return;
    const QList<int> side = m_splitter1->sizes();
    const QList<int> preview = m_splitter2->sizes();
    // A collapsed splitter part reports 0. The size remembered earlier is then written instead, so
    // that 0;180 and not 0;0 is stored.
    const bool sideOpen = side.value(1) > 0;
    const bool previewOpen = preview.value(1) > 0;
    WriteUserIniValue(QStringLiteral("texteditor"), QStringLiteral("splitter1"),
        QStringLiteral("%1;%2")
            .arg(sideOpen ? 1 : 0)
            .arg(sideOpen ? side.value(1) : FSidePanelSize));
    WriteUserIniValue(QStringLiteral("texteditor"), QStringLiteral("splitter2"),
        QStringLiteral("%1;%2")
            .arg(previewOpen ? 1 : 0)
            .arg(previewOpen ? preview.value(1) : FPreviewSize));
}

void TfrmTextEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The view has its real size only now, so the page scale is computed again.
    UpdatePageWidth();
    updateCaretStatus();
    m_editorView->setFocus();
    UpdateEditorCommands();
}

void TfrmTextEditor::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdatePageWidth();
}

void TfrmTextEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape with reject() and the result 0; this keeps the result equal
        // to that of the Cancel button.
        done(2);
        return;
    }
    QDialog::keyPressEvent(event);
}

QByteArray TfrmTextEditor::ResultRtf() const
{
    // A document without characters still produces RTF with headers and formats. Returning nothing
    // lets InitDialog treat the text as new next time and start with the template.
    if (m_editor->toPlainText().isEmpty())
        return {};
    return m_editor->Rtf();
}

// ---- format templates ----------------------------------------------------------------------

void TfrmTextEditor::LoadFormatTemplateList()
{
    // The old value is put back instead of false, because this may run inside a block that has
    // already set the flag.
    const bool updating = FUpdating;
    FUpdating = true;
    FTemplateItems = ReadFormatTemplateItems();
    m_cbFormatTemplates->clear();
    for (const QString& item : std::as_const(FTemplateItems)) {
        // The list entries and FTemplateItems keep the same order, since the combo box index is
        // used directly in FTemplateItems. The raw string goes along as item data for the
        // delegate.
        m_cbFormatTemplates->addItem(FormatTemplateCaption(ParseFormatTemplate(item).name), item);
    }
    m_cbFormatTemplates->setCurrentIndex(FTemplateItems.isEmpty() ? -1 : 0);
    m_cbFormatTemplates->view()->setMinimumWidth(200);
    FUpdating = updating;
}

void TfrmTextEditor::mergeFormat(const QTextCharFormat& format)
{
    // Merging changes only the properties set in the format, so setting bold keeps font and
    // colour. It affects the selection or, without one, the text typed next.
    m_editor->mergeCurrentCharFormat(format);
}

void TfrmTextEditor::setParagraphAlignment(int paragraph)
{
    m_editor->setAlignment(alignmentOfParagraph(paragraph));
}

// Applies the template chosen in the combo box to the selection: font, size, colour, styles and
// paragraph alignment.
void TfrmTextEditor::ApplyFormatTemplate()
{
    const int index = m_cbFormatTemplates->currentIndex();
    // The index is -1 while no template matches the current format.
    if (index < 0 || index >= FTemplateItems.size())
        return;
    const TFormatTemplate t = ParseFormatTemplate(FTemplateItems.at(index));
    QTextCharFormat f;
    f.setFontFamilies({t.font});
    // A template without a usable size gives 12 points here, though the small preview in the list
    // falls back to 8.
    f.setFontPointSize(t.size > 0 ? t.size : 12);
    if (t.color != kTemplateNoColor)
        f.setForeground(toQColor(t.color)); // no colour leaves the colour as it is
    f.setFontWeight(t.style & 1 ? QFont::Bold : QFont::Normal);
    f.setFontItalic(t.style & 2);
    f.setFontUnderline(t.style & 4);
    // The tags are set by hand because EditorSelectionChange, which normally sets them, is skipped
    // while FUpdating is on.
    Action(QStringLiteral("tbBold"))->setProperty("tag", t.style & 1 ? 1 : 0);
    Action(QStringLiteral("tbItalic"))->setProperty("tag", t.style & 2 ? 1 : 0);
    Action(QStringLiteral("tbUnderline"))->setProperty("tag", t.style & 4 ? 1 : 0);
    mergeFormat(f);
    if (m_editor->document()->isEmpty()) {
        // an empty text keeps the format in its paragraph, where the first typed
        // character takes it from, wherever the caret goes meanwhile
        QTextCursor cursor(m_editor->document());
        cursor.mergeBlockCharFormat(f);
        m_editor->setTextCursor(cursor);
        mergeFormat(f);
    }
    // Templates store their own alignment codes, which differ from the paragraph numbers and are
    // converted first.
    setParagraphAlignment(AlignmentCodeToParagraph(t.alignment));
    EditorSelectionChange();
}

int TfrmTextEditor::styleBits() const
{
    // Bold and underline together give 4 + 1 = 5. This works only while the three tags hold
    // nothing but 0 or 1.
    return Action(QStringLiteral("tbUnderline"))->property("tag").toInt() * 4
        + Action(QStringLiteral("tbItalic"))->property("tag").toInt() * 2
        + Action(QStringLiteral("tbBold"))->property("tag").toInt();
}

TColor TfrmTextEditor::activeColor() const
{
    return toControlColor(foregroundOf(m_editor->currentCharFormat()));
}

int TfrmTextEditor::alignmentCode() const
{
    return ParagraphToAlignmentCode(paragraphOf(m_editor->alignment()));
}

// Selects the template that equals the current format. Font, size and styles are read from the
// controls and not from the document, so the controls must be up to date before the call.
void TfrmTextEditor::SelectMatchingTemplate()
{
    const QString key = FormatMatchKey(m_cbFont->currentText(), m_cbFontSize->currentText(),
        styleBits(), activeColor(), alignmentCode());
    const bool updating = FUpdating;
    FUpdating = true;
    // Runs under FUpdating, so that showing the matching entry is not taken for a choice by the
    // user.
    m_cbFormatTemplates->setCurrentIndex(FindMatchingTemplate(FTemplateItems, key));
    FUpdating = updating;
}

void TfrmTextEditor::AddFormatTemplate()
{
    const QString item
        = NewFormatTemplateItem(Text(QStringLiteral("TxtFormatTemplate")), m_cbFont->currentText(),
            m_cbFontSize->currentText(), styleBits(), activeColor(), alignmentCode());
    // The new template is stored first and the list then read back from the store, so entry and
    // list position cannot drift apart.
    AppendFormatTemplateItem(item);
    LoadFormatTemplateList();
}

bool TfrmTextEditor::EditFormatTemplates()
{
    if (!RunTemplateEditor || !RunTemplateEditor())
        return false;
    // Reloading selects the first entry, whatever the caret stands on, so the match has to be
    // looked up again.
    LoadFormatTemplateList();
    SelectMatchingTemplate();
    return true;
}

// ---- selection and format commands -----------------------------------------------------------

void TfrmTextEditor::EditorSelectionChange()
{
    // Setting the controls below can send signals that lead back here; the flag ends that loop.
    if (FUpdating || !FCreated)
        return;
    FUpdating = true;
    try {
        const TSelectionFormat f = ReadSelectionFormat(*m_editor);
        // An empty name means several fonts are selected, and no entry is chosen then.
        if (f.font.isEmpty())
            m_cbFont->setCurrentIndex(-1);
        else
            m_cbFont->SetFontName(f.font);
        if (f.size > 0) {
            // The box shows whole points. In the default rounding mode a half goes to the even
            // neighbour, so 10.5 shows as 10 and 11.5 as 12.
            const QString size = QString::number(std::nearbyint(f.size));
            // Rewriting an unchanged text would move the caret in the box, so it is set only when
            // it differs.
            if (m_cbFontSize->currentText() != size)
                m_cbFontSize->setEditText(size);
        } else {
            m_cbFontSize->setEditText(QString());
        }
        drawColorButton(f.colorMixed, f.color);
        const std::pair<const char*, bool> styles[] = {{"tbBold", f.bold}, {"tbItalic", f.italic},
            {"tbUnderline", f.underline}, {"tbBullet", f.bullet}};
        for (auto [name, on] : styles) {
            QAction* a = Action(QString::fromLatin1(name));
            a->setChecked(on);
            // Tag and checked state are set together: the tag is what StyleClick and styleBits()
            // read.
            a->setProperty("tag", on ? 1 : 0);
        }
        const char* alignments[] = {"tbAlignLeft", "tbAlignRight", "tbAlignCenter", nullptr};
        for (const char* name : {"tbAlignLeft", "tbAlignRight", "tbAlignCenter", "tbAlignJustify"})
            Action(QString::fromLatin1(name))->setChecked(false);
        if (alignments[f.paragraph])
            Action(QString::fromLatin1(alignments[f.paragraph]))->setChecked(true);
        // Has to follow the updates above, because the search key is built from these controls.
        SelectMatchingTemplate();
        updateCaretStatus();
    } catch (...) {
    }
    // Stands after the handler, so the flag is also cleared when a step throws; left set, it would
    // block the format controls for good.
    FUpdating = false;
    UpdateEditorCommands();
}

void TfrmTextEditor::applyFontSizeText()
{
    // The parsed number is applied and written back, so the box shows the size the text really
    // got.
    const int size = ParseFontSize(m_cbFontSize->currentText());
    QTextCharFormat f;
    f.setFontPointSize(size);
    mergeFormat(f);
    const bool updating = FUpdating;
    FUpdating = true;
    m_cbFontSize->setEditText(QString::number(size));
    FUpdating = updating;
}

void TfrmTextEditor::StyleClick(QObject* sender)
{
    if (FUpdating)
        return;
    const QString name = sender ? sender->objectName() : QString();
    auto toggle = [&](const char* button, int bit) {
        QAction* a = Action(QString::fromLatin1(button));
        // The tag is read and not isChecked(), because Qt has already flipped the checked state
        // when triggered arrives. A call from code works the same way.
        const bool on = a->property("tag").toInt() == 0;
        a->setProperty("tag", on ? 1 : 0);
        a->setChecked(on);
        QTextCharFormat f;
        if (bit == 1)
            f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        else if (bit == 2)
            f.setFontItalic(on);
        else
            f.setFontUnderline(on);
        mergeFormat(f);
    };
    // Names are compared from specific to general: after the four horizontal alignments the
    // tbAlign prefix can only match the vertical ones. Those leave the document alone and just
    // record FVAlign.
    if (name == QLatin1String("tbBold"))
        toggle("tbBold", 1);
    else if (name == QLatin1String("tbItalic"))
        toggle("tbItalic", 2);
    else if (name == QLatin1String("tbUnderline"))
        toggle("tbUnderline", 4);
    else if (name == QLatin1String("tbAlignLeft"))
        setParagraphAlignment(0);
    else if (name == QLatin1String("tbAlignCenter"))
        setParagraphAlignment(2);
    else if (name == QLatin1String("tbAlignRight"))
        setParagraphAlignment(1);
    else if (name == QLatin1String("tbAlignJustify"))
        setParagraphAlignment(3);
    else if (name.startsWith(QLatin1String("tbAlign")))
        FVAlign = sender->property("tag").toInt();
    else if (name == QLatin1String("tbBullet")) {
        QAction* a = Action(name);
        const bool on = a->property("tag").toInt() == 0;
        a->setProperty("tag", on ? 1 : 0);
        QTextCursor cursor = m_editor->textCursor();
        if (on) {
            cursor.createList(QTextListFormat::ListDisc);
        } else if (QTextList* list = cursor.currentList()) {
            // The comparison includes the end so that a caret without a selection still counts: at
            // position 40, the start of its paragraph, 40 <= 40 holds and the paragraph leaves the
            // list.
            for (QTextBlock b = m_editor->document()->findBlock(cursor.selectionStart());
                 b.isValid() && b.position() <= cursor.selectionEnd(); b = b.next())
                list->remove(b);
            // Qt adds the list's indent to a paragraph it takes out of a list. Setting the indent
            // to 0 moves the text back to the margin.
            QTextBlockFormat bf = cursor.blockFormat();
            bf.setIndent(0);
            cursor.setBlockFormat(bf);
        }
    } else if (name == QLatin1String("cbFont")) {
        QTextCharFormat f;
        f.setFontFamilies({m_cbFont->currentText()});
        mergeFormat(f);
    } else if (name == QLatin1String("cbFontSize")) {
        applyFontSizeText();
    }
    // The format may now equal another template, or none.
    SelectMatchingTemplate();
    UpdateEditorCommands();
}

// The chooser starts with the colour at the caret and changes the variable only through the
// reference.
void TfrmTextEditor::ColorClick()
{
    TColor color = activeColor();
    // Cancelling and the two special colour values leave the text as it is; toQColor would turn
    // the special values into ordinary colours.
    if (!ChooseColor || !ChooseColor(color) || color == kTemplateDefaultColor
        || color == kTemplateNoColor)
        return;
    QTextCharFormat f;
    f.setForeground(toQColor(color));
    mergeFormat(f);
    drawColorButton(false, color);
    SelectMatchingTemplate();
}

// ---- commands
// ------------------------------------------------------------------------------------

void TfrmTextEditor::command(const QString& name)
{
    // Called from slots, and Qt does not support exceptions passing through its event loop, so a
    // failing command ends here and the states are still refreshed below.
    try {
        if (name == QLatin1String("mnuFileNew") || name == QLatin1String("tbNew"))
            NewText();
        else if (name == QLatin1String("mnuFileOpen") || name == QLatin1String("tbOpen")) {
            const QString file = ChooseFile ? ChooseFile(false) : QString();
            if (!file.isEmpty())
                LoadTextFile(file);
        } else if (name == QLatin1String("mnuFileSave") || name == QLatin1String("tbSave")) {
            const QString file = ChooseFile ? ChooseFile(true) : QString();
            if (!file.isEmpty())
                SaveTextFile(file);
        } else if (name == QLatin1String("mnuFileSaveDatabase")
            || name == QLatin1String("tbSaveDatabase"))
            SaveTextToCollection();
        else if (name == QLatin1String("mnuFileOK"))
            done(1);
        else if (name == QLatin1String("mnuFileCancel"))
            done(2);
        else if (name == QLatin1String("mnuEditUndo") || name == QLatin1String("tbUndo")) {
            // Undoing can change formats without moving the caret, in which case no cursor signal
            // arrives; the controls are therefore refreshed directly. Redo is the same.
            m_editor->undo();
            EditorSelectionChange();
        } else if (name == QLatin1String("mnuEditRedo") || name == QLatin1String("tbRedo")) {
            m_editor->redo();
            EditorSelectionChange();
        } else if (name == QLatin1String("mnuEditCut") || name == QLatin1String("tbCut"))
            m_editor->cut();
        else if (name == QLatin1String("mnuEditCopy") || name == QLatin1String("tbCopy"))
            m_editor->copy();
        else if (name == QLatin1String("mnuEditPaste") || name == QLatin1String("tbPaste"))
            Paste();
        else if (name == QLatin1String("mnuEditDelete") || name == QLatin1String("tbDelete"))
            m_editor->textCursor().removeSelectedText();
        else if (name == QLatin1String("mnuEditSelectAll"))
            m_editor->selectAll();
        else if (name == QLatin1String("mnuEditFind") || name == QLatin1String("tbFind")
            || name == QLatin1String("mnuEditReplace") || name == QLatin1String("tbReplace")) {
            // Both names of the replace command end in Replace, so this one test covers the menu
            // and the toolbar.
            const bool replace = name.endsWith(QLatin1String("Replace"));
            // The selected text becomes the proposed search text.
            TSearchDialog dialog(this, replace, m_editor->textCursor().selectedText(),
                Text(QStringLiteral("TxtSearchLabels")).split(u';'));
            dialog.setWindowTitle(
                Text(replace ? QStringLiteral("TxtReplace") : QStringLiteral("TxtFind")));
            // The parts are find, replace, replace all and close, in this order; find mode uses
            // only the first and the last.
            const QStringList captions = Text(QStringLiteral("TxtSearchButtons")).split(u';');
            dialog.findButton->setText(captions.value(0));
            if (replace) {
                dialog.replaceButton->setText(captions.value(1));
                dialog.replaceAllButton->setText(captions.value(2));
                // Replaces only when the selection is a match, ignoring case as the search does,
                // and then moves on to the next one. The first click after opening may therefore
                // just find. Capturing by reference works because exec() keeps the locals alive.
                connect(dialog.replaceButton, &QPushButton::clicked, &dialog, [&] {
                    QTextCursor c = m_editor->textCursor();
                    if (c.hasSelection()
                        && c.selectedText().compare(dialog.search->text(), Qt::CaseInsensitive)
                            == 0)
                        c.insertText(dialog.replacement->text());
                    Find(dialog.search->text());
                });
                connect(dialog.replaceAllButton, &QPushButton::clicked, &dialog,
                    [&] { ReplaceAll(dialog.search->text(), dialog.replacement->text()); });
            }
            // The close button is no member of the dialog class and is reached by its name.
            dialog.findChild<QPushButton*>(QStringLiteral("btClose"))->setText(captions.value(3));
            connect(dialog.findButton, &QPushButton::clicked, &dialog,
                [&] { Find(dialog.search->text()); });
            dialog.exec();
            m_editorView->setFocus();
        } else if (name == QLatin1String("mnuEditFindNext")) {
            // The repeat key gives a sound where Find shows a message, so pressing it again and
            // again does not open a dialog each time.
            if (!FindNext())
                QApplication::beep();
            m_editorView->setFocus();
        } else if (name == QLatin1String("mnuEditAddFormatTemplate"))
            AddFormatTemplate();
        else if (name == QLatin1String("mnuEditFormatTemplates"))
            EditFormatTemplates();
        else if (name == QLatin1String("mnuHelpIndex") || name == QLatin1String("tbHelp"))
            ShowHelp(QStringLiteral("texteditor"));
        else if (name == QLatin1String("tbWindowColor"))
            SetWindowColor(FWindowColor ? 0 : 1);
        else if (name == QLatin1String("tbColor"))
            ColorClick();
        else if (name == QLatin1String("tbTextInsert"))
            ShowCollectionText(m_tree->currentItem(), true);
        else if (name == QLatin1String("tbTextDelete"))
            DeleteUserText(m_tree->currentItem());
    } catch (...) {
    }
    // Runs after each command, including failed ones and those that changed only the tree.
    UpdateEditorCommands();
}

// True means the present text may be thrown away: nothing was changed, or the user agreed.
bool TfrmTextEditor::confirmChanges()
{
    if (!m_editor->document()->isModified())
        return true;
    return AskUser(Text(QStringLiteral("MsgChanged")), mtWarning, mbYes | mbNo) == mrYes;
}

// The fonts offered in the toolbar are the ones fontCheck passes on for cleaning RTF.
QStringList TfrmTextEditor::fontList() const
{
    QStringList list;
    for (int i = 0; i < m_cbFont->count(); ++i)
        list << m_cbFont->itemText(i);
    return list;
}

// Cleans RTF from a file or the clipboard. The result is RTF or, when none came out, plain text in
// UTF-8; callers tell the two apart by the leading {\rtf. A failed conversion warns the user but
// still returns what there is.
QByteArray TfrmTextEditor::fontCheck(const QByteArray& rtf)
{
    TRtfCleanup result;
    if (!CleanupRtf(fontList(), rtf, result))
        AskUser(Text(QStringLiteral("MsgRtfConversion")), mtWarning, mbOK);
    return result.rtf.isEmpty() ? result.plainText.toUtf8() : result.rtf;
}

void TfrmTextEditor::NewText()
{
    if (!confirmChanges())
        return;
    m_editor->clear();
    // Stands after clear(), since clearing counts as a change.
    m_editor->document()->setModified(false);
    m_editor->setReadOnly(false);
    QTextCharFormat f;
    f.setFont(m_editor->font());
    // Replaces the whole character format instead of merging, so the next typed text takes nothing
    // over from the old one.
    m_editor->setCurrentCharFormat(f);
    EditorSelectionChange();
}

bool TfrmTextEditor::LoadTextFile(const QString& fileName)
{
    // Asks before the file is opened; on refusal the editor keeps its text and no error is shown.
    if (!confirmChanges())
        return false;
    bool ok = false;
    const QString extension = QFileInfo(fileName).suffix().toUpper();
    QFile file(fileName);
    // Other extensions are not opened at all and end in the loading error below.
    if ((extension == QLatin1String("RTF") || extension == QLatin1String("TXT"))
        && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // readAll() returns what it could read without reporting a failure, so the error state
        // decides whether the text is complete.
        if (file.error() == QFileDevice::NoError) {
            if (extension == QLatin1String("RTF")) {
                const QByteArray checked = fontCheck(bytes);
                // After the check the content may be plain text, which SetRtf would not
                // understand.
                if (checked.left(5).compare("{\\rtf", Qt::CaseInsensitive) == 0)
                    m_editor->SetRtf(checked);
                else
                    m_editor->setPlainText(QString::fromUtf8(checked));
                ok = true;
            } else {
                // plain text: UTF-16 or UTF-8 by its byte-order mark, else the default code page
                QString text;
                // The two mark bytes are skipped and the rest counted in 16-bit units: FF FE 41 00
                // has (4 - 2) / 2 = 1 unit, the letter A. An odd last byte is dropped.
                if (bytes.startsWith("\xFF\xFE"))
                    text = QString::fromUtf16(
                        reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                        (bytes.size() - 2) / 2);
                else if (bytes.startsWith("\xFE\xFF")) {
                    // Big-endian text has its bytes swapped in pairs, so 00 41 becomes 41 00, and
                    // is then read like the little-endian case. The loop condition leaves an odd
                    // last byte alone.
                    QByteArray swapped = bytes.mid(2);
                    for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
                        std::swap(swapped[i], swapped[i + 1]);
                    text = QString::fromUtf16(
                        reinterpret_cast<const char16_t*>(swapped.constData()), swapped.size() / 2);
                } else if (bytes.startsWith("\xEF\xBB\xBF"))
                    text = QString::fromUtf8(bytes.mid(3));
                else
                    text = FromAnsi(bytes);
                m_editor->setPlainText(text);
                ok = true;
            }
        }
    }
    if (!ok)
        AskUser(Text(QStringLiteral("MsgLoadingError")), mtError, mbOK);
    m_editorView->setFocus();
    // Only a successful load resets the mark; after a failure the old text is still there with its
    // unsaved changes.
    if (ok)
        m_editor->document()->setModified(false);
    EditorSelectionChange();
    return ok;
}

bool TfrmTextEditor::SaveTextFile(const QString& fileName)
{
    // Has to exist before the write starts, because the reason shown in the message is taken from
    // it afterwards.
    const WriteFailureWatch failures;
    if (!SafeFileWriter::writeFile(fileName, m_editor->Rtf())) {
        AskUser(WithWriteFailureReason(Text(QStringLiteral("MsgSaveError")), failures.Failure()),
            mtError, mbOK);
        return false;
    }
    return true;
}

void TfrmTextEditor::Paste()
{
    try {
        // The clipboard may have no data; PasteMimeData accepts null.
        PasteMimeData(QGuiApplication::clipboard()->mimeData());
    } catch (...) {
    }
}

namespace {

// The format of the paragraph text goes into at the cursor (its selection's start): its
// first character's where the text goes in at its start, the character's before it
// elsewhere, and an empty paragraph's own (where the new text's template waits).
QTextCharFormat paragraphFormatAt(const QTextCursor& cursor)
{
    // A second cursor is used so that the caller's selection stays as it is.
    QTextCursor at(cursor.document());
    at.setPosition(cursor.selectionStart());
    // The length counts the paragraph's end mark, so an empty paragraph has length 1.
    if (at.block().length() <= 1)
        return at.blockCharFormat();
    // A cursor reports the format of the character before it. At a paragraph start of 10 that
    // would belong to the previous paragraph, so it steps to 11 to read the character at 10.
    if (at.atBlockStart())
        at.movePosition(QTextCursor::NextCharacter);
    return at.charFormat();
}

} // namespace

bool TfrmTextEditor::PasteMimeData(const QMimeData* data)
{
    if (!data)
        return false;
    // Taken before the clipboard is asked for its text: another program's clipboard answers
    // while the window's events run.
    QTextCursor cursor = m_editor->textCursor();
    const QTextCharFormat format = paragraphFormatAt(cursor);
    // RTF is preferred over plain text because it keeps the formats; the first kind present is
    // used and the others ignored.
    for (const char* kind : {"text/rtf", "application/rtf", "text/richtext"}) {
        if (!data->hasFormat(QString::fromLatin1(kind)))
            continue;
        const QByteArray checked = fontCheck(data->data(QString::fromLatin1(kind)));
        // The same test as in LoadTextFile: the check may have reduced the RTF to plain text,
        // which then takes the paragraph's format.
        if (checked.left(5).compare("{\\rtf", Qt::CaseInsensitive) == 0) {
            InsertRtfAtSelection(*m_editor, checked);
            return true;
        }
        InsertTextAtSelection(cursor, QString::fromUtf8(checked), format);
        // The text went in through a copy of the cursor, so the editor's own caret is moved behind
        // it here.
        m_editor->setTextCursor(cursor);
        return true;
    }
    // Plain text from any program takes the format of the paragraph it goes into, as typed
    // text does, and its new paragraphs the paragraph's alignment; a program that offers
    // HTML alone gives its text the same way.
    QString text;
    if (data->hasText())
        text = data->text();
    else if (data->hasHtml())
        text = QTextDocumentFragment::fromHtml(data->html()).toPlainText();
    // Nothing usable, such as a picture alone; false tells the caller that nothing was inserted
    // and the selection is kept.
    if (text.isEmpty())
        return false;
    InsertTextAtSelection(cursor, text, format);
    m_editor->setTextCursor(cursor);
    return true;
}

void TfrmTextEditor::Find(const QString& text, bool forward)
{
    // Remembered so that FindNext and its key can repeat the search after the dialog is closed.
    FLastSearch = text;
    // An empty search text finds nothing either, but gets no message.
    if (!FindNext() && !text.isEmpty())
        AskUser(Text(QStringLiteral("MsgSearchEnd")), mtInformation, mbOK);
    Q_UNUSED(forward);
}

bool TfrmTextEditor::FindNext()
{
    if (FLastSearch.isEmpty())
        return false;
    QTextDocument* document = m_editor->document();
    // The search starts behind the selection, so a match that is still selected is not found
    // again.
    QTextCursor found = document->find(FLastSearch, m_editor->textCursor());
    // Past the last match the search goes on from the top, as a person reading on expects.
    if (found.isNull())
        found = document->find(FLastSearch, QTextCursor(document));
    if (found.isNull())
        return false;
    // The match becomes the selection, which the replace button tests and the next search starts
    // from.
    m_editor->setTextCursor(found);
    return true;
}

int TfrmTextEditor::ReplaceAll(const QString& search, const QString& replacement)
{
    // An empty search text would give the loop below nothing to look for.
    if (search.isEmpty())
        return 0;
    int count = 0;
    QTextCursor edit(m_editor->document());
    // Groups the replacements into a single undo step, although they are made through another
    // cursor: the block belongs to the document.
    edit.beginEditBlock();
    QTextCursor at(m_editor->document());
    for (;;) {
        // After an insertion the cursor stands behind the new text, so that text is not searched
        // again. Replacing a with aa therefore ends.
        at = m_editor->document()->find(search, at);
        if (at.isNull())
            break;
        at.insertText(replacement);
        ++count;
    }
    edit.endEditBlock();
    if (count == 0)
        AskUser(Text(QStringLiteral("MsgSearchEnd")), mtInformation, mbOK);
    return count;
}

// Shows line and column as displayed, so a wrapped paragraph counts as several lines.
void TfrmTextEditor::updateCaretStatus()
{
    const QTextCursor cursor = m_editor->textCursor();
    const QTextBlock block = cursor.block();
    int line = 0;
    // A paragraph not laid out yet counts as one line. With 3 and 1 lines before the caret's
    // paragraph this gives 4; a caret in its second display line adds 1, and 6 is shown.
    for (QTextBlock b = m_editor->document()->firstBlock(); b.isValid() && b != block; b = b.next())
        line += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    int column = cursor.positionInBlock();
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(cursor.positionInBlock());
        if (l.isValid()) {
            line += l.lineNumber();
            // The column counts from the start of the display line: position 70 in a line starting
            // at 62 gives 8, shown as 9.
            column -= l.textStart();
        }
    }
    m_status[0]->setText(QString::asprintf("%5d: %5d", line + 1, column + 1));
    // the editor's own mode, not the keyboard's Insert toggle
    m_status[1]->setText(Text(
        m_editor->overwriteMode() ? QStringLiteral("TxtOverwrite") : QStringLiteral("TxtInsert")));
}

void TfrmTextEditor::UpdateEditorCommands()
{
    if (!FCreated)
        return;
    const bool selection = m_editor->textCursor().hasSelection();
    const bool text = !m_editor->document()->isEmpty();
    const bool modified = m_editor->document()->isModified();
    const bool canPaste = m_editor->canPaste();
    const TCollectionNode node = CollectionNodeOf(m_tree->currentItem());
    // An entry flag of -1 marks a heading of the tree, which has no text of its own to insert or
    // delete.
    const bool entry = m_tree->currentItem() && node.entryFlag != -1;
    // Only the user's own texts can be deleted; the program's collection is for reading.
    const bool userEntry = entry && node.kind == kUserCollectionKind;
    // Undo also requires the modified mark. InitDialog clears the mark after filling the window,
    // so the steps that set the initial format are not offered for undoing.
    const std::pair<const char*, bool> states[] = {
        {"mnuEditCopy", selection},
        {"mnuEditCut", selection},
        {"mnuEditDelete", selection},
        {"mnuEditPaste", canPaste},
        {"mnuEditSelectAll", text},
        {"mnuEditFind", text},
        {"mnuEditFindNext", text},
        {"mnuEditReplace", text},
        {"mnuEditUndo", m_editor->document()->isUndoAvailable() && modified},
        {"mnuEditRedo", m_editor->document()->isRedoAvailable() && modified},
        {"mnuEditAddFormatTemplate",
            m_cbFont->currentIndex() >= 0 && !m_cbFontSize->currentText().isEmpty()},
        {"tbCut", selection},
        {"tbCopy", selection},
        {"tbDelete", selection},
        {"tbPaste", canPaste},
        {"tbFind", text},
        {"tbReplace", text},
        {"tbUndo", m_editor->document()->isUndoAvailable() && modified},
        {"tbRedo", m_editor->document()->isRedoAvailable() && modified},
        {"tbTextInsert", entry},
        {"tbTextDelete", userEntry},
        {"Popup256", selection},
        {"Popup257", selection},
        {"Popup258", canPaste},
        {"Popup259", selection},
        {"Popup260", text},
        {"Popup512", entry},
        {"Popup513", userEntry},
    };
    // Names without an action are skipped, so the table may list entries that were not built.
    for (auto [name, on] : states)
        if (QAction* a = Action(QString::fromLatin1(name)))
            a->setEnabled(on);
}

// ---- text collections ------------------------------------------------------------------------

void TfrmTextEditor::LoadTextDatabase()
{
    FCollectionsLoaded = false;
    // The parts are the captions of the two program categories and then of the user's collection.
    const QStringList captions = Text(QStringLiteral("TxtTextDatabase")).split(u';');
    try {
        // the collection of the interface language when the edition has one
        const QString archive = GetLocalizedDataFile(QStringLiteral("text.zip"));
        const bool program = QFileInfo::exists(archive);
        const QString temp = ExpandToNativePath(QStringLiteral("{wtmp}"));
        // The files in the temporary folder are used again if both are there. The table and its
        // memo file belong together, so one missing is enough to extract them anew.
        if (program
            && !(QFileInfo::exists(temp + QStringLiteral("/text.dbf"))
                && QFileInfo::exists(temp + QStringLiteral("/text.dbt")))
            && !ExtractTextDatabase(archive, temp, TextDatabasePassword()))
            throw dbf::DbaseError(QStringLiteral("The text collection cannot be extracted"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the pointer on every way out, also when opening a table throws.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        if (program)
            FDbf.Open(temp + QStringLiteral("/text.dbf"));
        // Opened whether or not the program's archive exists, so the user's own texts are
        // available without it.
        FMyDbf.Open(ExpandToNativePath(QStringLiteral("{_data}\\mytext.dbf")));
        m_tree->clear();
        // Clearing the tree deletes its items, and the old root pointer would point to freed
        // memory.
        FUserRoot = nullptr;
        if (program) {
            LoadCollectionCategory(*m_tree, FDbf, 0, captions.value(0));
            LoadCollectionCategory(*m_tree, FDbf, 1, captions.value(1));
        }
        FUserRoot = LoadUserCollection(*m_tree, FMyDbf, captions.value(2));
        SortCollectionTree(*m_tree, FUserRoot);
        // Icons are set in one pass at the end, when both collections are in the tree; a negative
        // number means no icon.
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            const int image = CollectionNodeOf(*it).image;
            if (image >= 0)
                (*it)->setIcon(0, m_images->Icon(image));
        }
        // RestoreEditorLayout shows the side panel only when this is set, so it comes after the
        // last step that can fail.
        FCollectionsLoaded = true;
    } catch (...) {
        // A half-filled tree is not kept. With the root null, SaveTextToCollection and the list of
        // titles do nothing.
        m_tree->clear();
        FUserRoot = nullptr;
        m_panRight->setVisible(false);
    }
}

// Reads the text of a tree entry and shows it in the preview or, with insert set, puts it into the
// editor in place of the selection.
void TfrmTextEditor::ShowCollectionText(QTreeWidgetItem* item, bool insert)
{
    const TCollectionNode node = CollectionNodeOf(item);
    if (!item || node.entryFlag == -1)
        return;
    try {
        // Record numbers are valid only within their own table, so the kind of the node decides
        // which one is read.
        dbf::DbaseTable& table = node.kind == kUserCollectionKind ? FMyDbf : FDbf;
        if (!table.GoTo(node.record))
            return;
        const QByteArray rtf = table.Bytes("text");
        if (insert) {
            InsertRtfAtSelection(*m_editor, rtf);
            m_editorView->setFocus();
        } else {
            RtfReader::read(rtf, *m_preview->document());
        }
    } catch (...) {
    }
}

void TfrmTextEditor::DeleteUserText(QTreeWidgetItem* item)
{
    const TCollectionNode node = CollectionNodeOf(item);
    // Tested again here, because the command can arrive for a heading or a program text.
    if (item && node.entryFlag != -1 && node.kind == kUserCollectionKind) {
        QString message = Text(QStringLiteral("MsgDeleteText"));
        message.replace(QStringLiteral("%s"), node.caption);
        if (AskUser(message, mtConfirmation, mbYes | mbNo) == mrYes) {
            const WriteFailureWatch failures;
            try {
                // The record goes first: if this throws, the entry stays in the tree and the user
                // sees the error.
                DeleteUserTextRecord(FMyDbf, node.record);
                delete item;
                // Deleting the item has moved the current entry, and the preview follows it. The
                // node used above is a copy and does not depend on the item.
                ShowCollectionText(m_tree->currentItem(), false);
            } catch (...) {
                AskUser(WithWriteFailureReason(
                            Text(QStringLiteral("MsgSaveError")), failures.Failure()),
                    mtError, mbOK);
            }
        }
    }
    UpdateEditorCommands();
}

void TfrmTextEditor::SaveTextToCollection()
{
    if (!FUserRoot)
        return;
    // The title used last is proposed, so saving the same text repeatedly needs no typing.
    QString title = FLastTitle;
    if (!AskTitle || !AskTitle(title))
        return;
    const WriteFailureWatch failures;
    try {
        bool replaced = false;
        // Returns the number of the record written, by which the matching tree entry is found
        // below.
        const int record = StoreUserText(FMyDbf, title, m_editor->Rtf(), replaced);
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < FUserRoot->childCount(); ++i)
            if (CollectionNodeOf(FUserRoot->child(i)).record == record)
                item = FUserRoot->child(i);
        // Saving over an existing title updates its entry instead of adding a second one for the
        // same record.
        if (item)
            SetCollectionNodeCaption(item, title);
        else
            item = AddCollectionNode(
                *m_tree, FUserRoot, {0, record, -1, kUserCollectionKind, title});
        // The preview still shows the former text when the overwritten entry is the selected one.
        if (item == m_tree->currentItem())
            ShowCollectionText(item, false);
        // A new or renamed entry may stand in the wrong place.
        FUserRoot->sortChildren(0, Qt::AscendingOrder);
        // Set only after storing has succeeded, so a failed title is not proposed as the last one
        // used.
        FLastTitle = title;
    } catch (...) {
        AskUser(WithWriteFailureReason(Text(QStringLiteral("MsgSaveError")), failures.Failure()),
            mtError, mbOK);
    }
}

// ---- title dialog
// --------------------------------------------------------------------------------

bool AskTextTitle(QWidget* parent, const QStringList& titles, QString& title,
    const std::function<int(const QString&, int, int)>& askUser)
{
    // Asks for the title of a text to store, offering the existing ones. The caller's title
    // changes only when the dialog is accepted.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmTextSave"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* caption = new QLabel(&dialog);
    caption->setObjectName(QStringLiteral("labCaption"));
    caption->setWordWrap(true);
    layout->addWidget(caption);
    auto* box = new QComboBox(&dialog);
    box->setObjectName(QStringLiteral("cbTitle"));
    SetEditableWithMaxLength(box, kUserTitleCharacters);
    box->addItems(titles);
    // A proposed title that is not in the list gives -1, and the box then starts empty.
    box->setCurrentIndex(titles.indexOf(title));
    if (box->currentIndex() < 0)
        box->setEditText(QString());
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(&dialog);
    ok->setObjectName(QStringLiteral("btOK"));
    auto* cancel = new QPushButton(&dialog);
    cancel->setObjectName(QStringLiteral("btCancel"));
    auto* help = new QPushButton(&dialog);
    help->setObjectName(QStringLiteral("btHelp"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    TLanguageSource* language = TLanguageSource::Attach(&dialog);
    AdjustFontsForLanguage(language->Language(), {caption}, 1);
    // A title of blanks only cannot be confirmed. The first call sets the state before the user
    // types anything.
    auto refresh = [&] { ok->setEnabled(!box->currentText().trimmed().isEmpty()); };
    refresh();
    QObject::connect(box, &QComboBox::editTextChanged, &dialog, refresh);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(
        help, &QPushButton::clicked, &dialog, [] { ShowHelp(QStringLiteral("textsave")); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // Both sides are folded before comparing, so a title that differs only in what FoldTitle
        // evens out counts as the same.
        const QString wanted = FoldTitle(box->currentText());
        const bool exists = std::any_of(
            titles.begin(), titles.end(), [&](const QString& t) { return FoldTitle(t) == wanted; });
        if (exists) {
            QString message = language->GetText(QStringLiteral("MsgOverwrite"));
            message.replace(QStringLiteral("%s"), box->currentText());
            // Refusing to overwrite leaves the dialog open, so another title can be entered.
            if (askUser(message, mtWarning, mbYes | mbNo) != mrYes)
                return;
        }
        dialog.accept();
    });
    // F1 works wherever the focus is in the dialog and opens the same help as the button.
    auto* helpKey = new QAction(&dialog);
    helpKey->setShortcut(Qt::Key_F1);
    QObject::connect(
        helpKey, &QAction::triggered, &dialog, [] { ShowHelp(QStringLiteral("textsave")); });
    dialog.addAction(helpKey);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The text is passed on as typed; blanks at its ends are ignored only for the test that
    // enables OK.
    title = box->currentText();
    return true;
}

} // namespace albumen
