#pragma once

// The template library of the right panel (below the object properties): covers,
// backgrounds and layouts of the open project's style, each tab with a category chooser
// and a thumbnail box, plus the tool bar and popup menu of the library commands.

#include <QFrame>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QTabWidget;

namespace albumen {

class TImageList;
class TZTToolBar;

class TFBEdit;
class TImageList;
class TLanguageSource;
class TTemplateBox;
struct TZTAutoFillData;
struct TZTTemplate;

// One tab of the library: its group word, folder tokens and controls.
struct TTabData {
    QString Group; // "cover", "background", "layout"
    QString LibraryToken; // "{cover}", ...
    QString UserToken; // "{_cover}", ...
    QComboBox* Combo = nullptr;
    TTemplateBox* Box = nullptr;
};

class TfmLibrary : public QFrame {
    Q_OBJECT
public:
    explicit TfmLibrary(QWidget* parent = nullptr);
    ~TfmLibrary() override;

    // The main window's document; the panel reads it on every call.
    std::function<TFBEdit*()> GetDocument;
    // The insert options of a background or layout template: true on OK with the request
    // filled in. The template insert dialog is the default.
    std::function<bool(const QString& caption, const TZTTemplate& entry, TZTAutoFillData& request)>
        ShowTemplateInsert;

    void Initialize();
    void ProjectLoaded();
    void LanguageChanged();
    // Shows or hides the tabs and the tool bar for the document's state.
    void UpdateTabs();

    void InsertTemplate();
    void DeleteTemplate();
    void SaveTemplate();
    void ManageTemplates();
    void OpenDownloadPage();
    // Fills the document's pages from a filled-in insert request as one undo step.
    bool RunTemplateFill(TZTAutoFillData& request);
    void LoadAllGroups(bool keepSelection);
    void ReloadGroupAfterDownload();
    void UpdateButtons();
    void BuildPopup();
    // The active tab's template box, or none when no tab is active.
    TTemplateBox* CurrentBox() const;
    int ActiveTab() const;

    // The workspace drag kind a drag from the box starts (1 cover, 2/3 single/double
    // background, 4/5 single/double layout; 0 nothing).
    int DragKindOf(TTemplateBox* box) const;
    // Applies the box's current template the way a double-click does.
    void TemplateDblClick(TTemplateBox* box);
    // Applies the dragged template to what the workspace shows as the drop target
    // (`page` for the page itself); true when something was applied.
    bool DropTemplate(int dragKind, bool onBackground, bool onPage);

    const TTabData& Tab(int index) const { return m_tabs[std::size_t(index)]; }
    QTabWidget* PageControl = nullptr;
    TZTToolBar* Toolbar = nullptr;
    QAction* tbInsert = nullptr;
    QAction* tbSave = nullptr;
    QAction* tbDelete = nullptr;
    QAction* tbManage = nullptr;
    QAction* tbSep2 = nullptr;
    QAction* tbDownload = nullptr;
    QLabel* NoLibrary = nullptr;
    QMenu* Popup() const;

private:
    void cbCategoriesChange(int tab);
    void ButtonClick(QObject* sender);
    void loadGroup(int tab, bool keepSelection, bool keepExact);
    void loadAllGroups(bool keepSelection, bool keepExact);
    void coverCaption();
    QString text(const QString& key) const;
    TFBEdit* document() const;
    TZTTemplate* currentTemplate() const;
    QString currentFile() const;

    // ZT_IL_LIBRARY: insert, save, delete, manage, download
    std::unique_ptr<TImageList> m_images;
    std::unique_ptr<TImageList> m_disabledImages;
    std::array<TTabData, 3> m_tabs;
    std::array<QWidget*, 3> m_pages{};
    TLanguageSource* LNGSource = nullptr;
    QPointer<QMenu> m_popup;
    std::array<QAction*, 4> m_menuItems{};
    bool m_toolbarWanted = false;
    bool m_downloadWanted = false;
};

} // namespace albumen
