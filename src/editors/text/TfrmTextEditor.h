#pragma once

#include "controls/QuietTeardown.h"
#include "editors/text/FormatTemplates.h"
#include "platform/dbf/DbaseTable.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QMimeData;
class QSplitter;
class QStatusBar;
class QTextCharFormat;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace albumen {

class TFBSpineObject;
class TFBTextObject;
class TImageList;
class TLanguageSource;
class TZTToolBar;
class TRsRuler;
class TZTFontComboBox;
class TZTRichEdit;
class TZTRichEditView;

// What the format controls show for the selection (or for new typing).
struct TSelectionFormat {
    QString font; // empty when the selection mixes faces
    double size = 0; // 0 when it mixes sizes
    bool colorMixed = false;
    TColor color = 0; // red in the low byte
    bool bold = false, italic = false, underline = false; // set over the whole selection
    int paragraph = 0; // 0 left, 1 right, 2 centre, 3 justified
    bool bullet = false;
};
TSelectionFormat ReadSelectionFormat(const QTextEdit& editor);

// The rich-text editor for text boxes and the book's spine: a page-width view with a ruler,
// format templates and the text collections. Nothing reaches the object while it is open.
class TfrmTextEditor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTextEditor(QWidget* parent = nullptr);
    ~TfrmTextEditor() override;

    void InitTextDialog(TFBTextObject* object);
    void InitSpineDialog(TFBSpineObject* object);
    // Fills the window without an object (kind "simple" texts use the style record).
    struct TInitData {
        QString id;
        bool spine = false;
        double width = 100; // millimetres
        QString text; // empty: a new text
        QString kind; // "simple" or "rtf"
        QString fontName;
        double size = 24;
        int style = 0;
        int alignment = 0; // simple: 0 left, 1 centre, 2 right
        QColor color;
        int verticalAlignment = 0;
        int windowColor = 0;
        bool rightToLeft = false;
    };
    void InitDialog(const TInitData& data);
    void SizeEditorWindow();
    void UpdatePageWidth();
    void RestoreEditorLayout();
    void SaveEditorLayout();

    // Format templates
    void LoadFormatTemplateList();
    void ApplyFormatTemplate();
    void AddFormatTemplate();
    void SelectMatchingTemplate();
    bool EditFormatTemplates();

    // Text collections
    void LoadTextDatabase();
    void ShowCollectionText(QTreeWidgetItem* node, bool insert);
    void DeleteUserText(QTreeWidgetItem* node);
    void SaveTextToCollection();

    // Commands
    bool LoadTextFile(const QString& fileName);
    bool SaveTextFile(const QString& fileName);
    void NewText();
    void Paste();
    bool PasteMimeData(const QMimeData* data);
    void UpdateEditorCommands();
    void EditorSelectionChange();
    void StyleClick(QObject* sender);
    void ColorClick();
    void Find(const QString& text, bool forward = true);
    bool FindNext();
    int ReplaceAll(const QString& search, const QString& replacement);
    void SetWindowColor(int flag);

    // The edited content: RTF of the whole text, or empty when the plain text is empty.
    QByteArray ResultRtf() const;
    int VerticalAlignment() const { return FVAlign; }
    int WindowColor() const { return FWindowColor; }
    TZTRichEdit* Editor() const { return m_editor; }
    TRsRuler* Ruler() const { return m_ruler; }
    QTreeWidget* CollectionTree() const { return m_tree; }
    QTreeWidgetItem* UserRoot() const { return FUserRoot; }
    QWidget* SidePanel() const { return m_panRight; }
    QComboBox* TemplateBox() const { return m_cbFormatTemplates; }
    TZTFontComboBox* FontBox() const { return m_cbFont; }
    QComboBox* SizeBox() const { return m_cbFontSize; }
    QLabel* StatusPanel(int index) const;
    QAction* Action(const QString& name) const;
    QString Text(const QString& key) const;
    double TextWidth() const { return FTextWidth; }

    // Messages and file choices go through these, so that they can be answered in tests.
    std::function<int(const QString& text, int type, int buttons)> AskUser;
    std::function<QString(bool save)> ChooseFile;
    std::function<bool(QString& title)> AskTitle; // AskTextTitle by default
    std::function<bool(TColor& color)> ChooseColor; // ShowColorPopup by default
    std::function<bool()> RunTemplateEditor; // the list editor by default

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm();
    void buildMenus();
    void buildPopup();
    void command(const QString& name);
    bool confirmChanges();
    QByteArray fontCheck(const QByteArray& rtf);
    QStringList fontList() const;
    void mergeFormat(const QTextCharFormat& format);
    void setParagraphAlignment(int paragraph);
    void drawColorButton(bool mixed, TColor color);
    void drawWindowColorButton();
    void updateCaretStatus();
    void showPopup(const QPoint& global, bool onTree);
    void applyFontSizeText();
    TColor activeColor() const;
    int styleBits() const;
    int alignmentCode() const;

    TZTRichEdit* m_editor = nullptr;
    TZTRichEditView* m_editorView = nullptr;
    TRsRuler* m_ruler = nullptr;
    QMenuBar* m_menu = nullptr;
    TZTToolBar* m_toolBar = nullptr;
    TZTToolBar* m_toolBar1 = nullptr;
    QWidget* m_align = nullptr;
    QComboBox* m_cbFormatTemplates = nullptr;
    TZTFontComboBox* m_cbFont = nullptr;
    QComboBox* m_cbFontSize = nullptr;
    QSplitter* m_splitter1 = nullptr;
    QSplitter* m_splitter2 = nullptr;
    QWidget* m_panRight = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_editTextSearch = nullptr;
    QTextEdit* m_preview = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_status[3] = {};
    QMenu* m_popup = nullptr; // a TZTPopupMenu
    std::unique_ptr<TImageList> m_images;
    std::unique_ptr<TImageList> m_disabledImages;
    TLanguageSource* LNGSource = nullptr;

    QStringList FSizes;
    QStringList FTemplateItems;
    int FVAlign = 0;
    int FWindowColor = 0;
    double FTextWidth = 100;
    bool FUpdating = false;
    bool FCreated = false;
    bool FSpine = false;
    bool FCollectionsLoaded = false;
    int FSidePanelSize = 180;
    int FPreviewSize = 140;
    QTreeWidgetItem* FUserRoot = nullptr;
    QString FLastTitle;
    QString FLastSearch;
    dbf::DbaseTable FDbf;
    dbf::DbaseTable FMyDbf;
    QuietTeardown m_quietTeardown{this}; // the last member: see its header
};

// The title dialog of a text stored in the user's collection.
bool AskTextTitle(QWidget* parent, const QStringList& titles, QString& title,
    const std::function<int(const QString&, int, int)>& askUser);

} // namespace albumen
