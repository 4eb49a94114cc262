#pragma once

// The folder chooser: a folder tree with the user's favourites, OK only on a real folder.

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace albumen {

class TFolderTree;
class TImageList;
class TLanguageSource;

class TfrmSelectDirectory : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectDirectory(QWidget* parent = nullptr);
    ~TfrmSelectDirectory() override;

    // Fills the program branch; a non-empty caption, text or start path replace the
    // dialog's caption, the label's text and the folder shown.
    void Prepare(const QString& caption, const QString& text, const QString& path);
    // The folder OK answers: a favourite's stored folder, else the tree's folder.
    QString ChosenPath() const;

    QLabel* labText = nullptr;
    TFolderTree* VET = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;
    QTreeWidgetItem* FavoritesNode() const { return favoritesNode_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void focusChanged(QTreeWidgetItem* item);
    QString text(const QString& key, const QString& fallback) const;

    TLanguageSource* language_ = nullptr;
    std::unique_ptr<TImageList> active_;
    QTreeWidgetItem* programNode_ = nullptr;
    QTreeWidgetItem* favoritesNode_ = nullptr;
    QString favoriteFolder_;
};

// Lets the user pick a folder; true with `path` set on OK, false with it unchanged.
bool ExecuteSelectDirectory(const QString& caption, const QString& text, QString& path);

} // namespace albumen
