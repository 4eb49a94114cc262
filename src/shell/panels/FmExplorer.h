#pragma once

// The folder tree of the left panel (above the photo browser): the folders of the
// computer and a branch of the program's own (the documents folder, the favourites, and
// where configured the search results and the downloads). The focused folder is what the
// photo browser shows.

#include <QFrame>
#include <QHash>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolButton;
class QTreeWidgetItem;

namespace albumen {

class TFolderTree;
class TfmImageView;
class TImageList;
class TLanguageSource;
class TZTToolBar;
class TZTToolButton;

// What the two tool buttons show for the focused node: s = 1 an ordinary folder, 2 a
// favourite, 0 anything else (the desktop, the program's own nodes).
struct TExplorerButtons {
    int State = 0;
    int FavoriteImage = 0; // 0 add, 1 delete
    bool FavoriteEnabled = false;
    const char* FavoriteHintKey = "tbFavoriteAdd-Hint";
    bool ExplorerEnabled = false;
};
TExplorerButtons ExplorerButtonsFor(int tag, bool fileSystem, bool downloadsNode);

class TfmExplorer : public QFrame {
    Q_OBJECT
public:
    explicit TfmExplorer(QWidget* parent = nullptr);
    ~TfmExplorer() override;

    // The folder tree shows its photos in the photo list of the photo browser.
    void Initialize(TfmImageView* photoList, bool first);
    void LanguageChanged();
    void SaveSettings();

    TZTToolBar* ToolBar = nullptr;
    TZTToolButton* tbFavorite = nullptr;
    TZTToolButton* tbExplorer = nullptr;
    TZTToolButton* tbOptions = nullptr;
    TFolderTree* VET = nullptr;
    QMenu* Popup = nullptr;

    QTreeWidgetItem* ShellNode() const { return shellNode_; }
    QTreeWidgetItem* ProgramNode() const { return programNode_; }
    QTreeWidgetItem* FavoritesNode() const { return favoritesNode_; }
    QTreeWidgetItem* DownloadsNode() const { return downloadsNode_; }
    QAction* PopupItem(int tag) const { return items_.value(tag, nullptr); }
    // Runs a tool button or popup item by its tag (tbFavorite 256, tbExplorer 257).
    void ButtonClick(int tag);
    // Shows the popup's rows as when it opens from the tool bar (true) or the tree.
    void PreparePopup(bool fromToolBar);
    void UpdateButtons();
    // The folder of the focused node (a favourite's stored folder), or empty.
    QString FocusedFolder() const;

    // Seams: opening a folder in the desktop's file manager, and the program branch's
    // construction (a test makes it fail).
    std::function<void(const QString& folder)> OpenFolder;
    std::function<void()> BuildProgramBranch;

private:
    QString text(const QString& key, const QString& fallback) const;
    void buildPopup();
    void addProgramBranch();
    void focusChanged(QTreeWidgetItem* item);
    void toggleFavorite();
    void deleteFavorite(QTreeWidgetItem* item);
    void applyView();
    void selectStartFolder();
    void nodeCaptions();

    TfmImageView* photoList_ = nullptr;
    TLanguageSource* language_ = nullptr;
    std::unique_ptr<TImageList> active_;
    std::unique_ptr<TImageList> disabled_;
    QTreeWidgetItem* shellNode_ = nullptr;
    QTreeWidgetItem* programNode_ = nullptr;
    QTreeWidgetItem* favoritesNode_ = nullptr;
    QTreeWidgetItem* downloadsNode_ = nullptr;
    QString path_;
    bool personal_ = false;
    QHash<int, QAction*> items_;
};

} // namespace albumen
