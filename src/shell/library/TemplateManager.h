#pragma once

// The template manager: per group of the open project's style (covers, backgrounds,
// layouts) the user's categories are made, renamed, deleted, reordered and switched on or
// off for the library panel; templates are hidden or shown, dragged into other
// categories, and the user's own ones deleted. The arrangement is written to the group's
// user category file when another group is opened and when the dialog closes.

#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QPushButton;

namespace albumen {

class TFBEdit;
class TImageList;
class TLanguageSource;
class TZTToolBar;
class TTemplateBox;

// The task band: one top-level item per template group, one child per category. It
// takes template thumbnails dropped onto a category.
class TTaskBand : public QTreeWidget {
    Q_OBJECT
public:
    explicit TTaskBand(QWidget* parent = nullptr);

    // Whether a drop onto the category item is taken.
    std::function<bool(QTreeWidgetItem* item)> CanDropOn;
    std::function<void(QTreeWidgetItem* item)> Dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* targetOf(const QPoint& position) const;
};

class TfrmTemplateManager : public QDialog {
    Q_OBJECT
public:
    TfrmTemplateManager(TFBEdit& edit, QWidget* parent = nullptr);
    ~TfrmTemplateManager() override;

    void LoadGroups(int groupIndex);
    void SaveCategoryFile();
    void ResetTemplateLibrary();
    bool DownloadTemplates();
    void UpdateButtons();
    void ButtonClick(QObject* sender);
    // The popup shows the commands of the task band (256 group) or of the box (512 group).
    void ShowPopupGroup(bool taskBand);

    // The group item of a group index, and the category item that has the focus.
    QTreeWidgetItem* GroupItem(int index) const;
    QTreeWidgetItem* FocusedItem() const;
    // The category item shown in the box (drawn bold).
    QTreeWidgetItem* BoldItem() const { return m_boldItem; }
    int LoadedGroup() const { return m_loadedGroup; }
    QString Text(const QString& key) const;

    TLanguageSource* LNGSource = nullptr;
    QPushButton* btClose = nullptr;
    QPushButton* btHelp = nullptr;
    QPushButton* btReset = nullptr;
    TZTToolBar* ToolBar1 = nullptr;
    QAction* tbCatNew = nullptr;
    QAction* tbCatDelete = nullptr;
    QAction* tbCatRename = nullptr;
    QAction* tbCatUp = nullptr;
    QAction* tbCatDown = nullptr;
    TTaskBand* TaskBand = nullptr;
    TZTToolBar* ToolBar2 = nullptr;
    QAction* tbItemHideShow = nullptr;
    QAction* tbSep2 = nullptr;
    QAction* tbItemDelete = nullptr;
    QAction* tbItemDownload = nullptr;
    TTemplateBox* TemplateBox = nullptr;
    QMenu* PopupMenu = nullptr;
    // The popup's twelve positions (separators included), in order.
    std::array<QAction*, 12> PopupItems{};

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void LoadTemplateGroup(int imageIndex, const QString& caption, const QString& group);
    void loadCatalogue(int group);
    void TaskBandGroupExpand(QTreeWidgetItem* group);
    void TaskBandItemSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void TaskBandItemEditEnd(QTreeWidgetItem* item);
    void NewCategory();
    void DeleteCategory();
    void MoveCategory(int step);
    void HideShowTemplates();
    void DeleteTemplate();
    void MoveSelectedTemplates(const QString& targetId);
    void setBold(QTreeWidgetItem* item);
    void showCategoryOf(QTreeWidgetItem* item);
    void collapseByCode(QTreeWidgetItem* group);
    int groupIndexOf(const QTreeWidgetItem* item) const;
    int ask(const QString& key, int type, int buttons);

    struct CategoryRow {
        QString Id;
        bool Listed = true;
        QString Caption;
    };
    // The keys and values of the group's category file for the categories in `rows`, in
    // order ("templates/" before the name of a template's key).
    using CategoryFileEntries = std::vector<std::pair<QString, QByteArray>>;
    CategoryFileEntries categoryFileEntries(const std::vector<CategoryRow>& rows) const;

    TFBEdit& m_edit;
    std::unique_ptr<TImageList> m_groupImages;
    std::unique_ptr<TImageList> m_images;
    std::unique_ptr<TImageList> m_disabledImages;
    QTreeWidgetItem* m_boldItem = nullptr;
    int m_loadedGroup = -1; // the group whose catalogue the box holds
    CategoryFileEntries m_loadedEntries; // the group's category file as loaded or last saved
    bool m_categoriesDeleted = false; // the loaded group lost categories (saved even unfocused)
    bool m_byCode = false; // expanding or collapsing groups ourselves
};

// The modal manager for the open project, starting with the group (0 cover, 1 background,
// 2 layout; negative: none open). The arrangement is saved when it closes.
bool ShowTemplateManager(TFBEdit& edit, int groupIndex, QWidget* parent = nullptr);

// Seam for the tests: the message dialogs of the manager (key, text, type, buttons ->
// answer); MessageDlgW when none is set.
using TManagerMessageHook
    = std::function<int(const QString& key, const QString& text, int type, int buttons)>;
void SetTemplateManagerMessageHook(TManagerMessageHook hook);

// Deletes every file (never a folder, never what a link points to) directly in the
// group folders "{_lib}\cover", "\background" and "\layout", when "{_lib}" is registered
// and each folder, with its links resolved, lies inside it. False when refused.
bool ResetUserLibraryFiles();

} // namespace albumen
