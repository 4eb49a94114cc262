#pragma once

// The thumbnail list: an icon-mode QListView over TThumbListModel, painted by TZTEasyThumb.
// Shared by the photo browser and the auto-fill wizard.

#include "shell/photos/ThumbListModel.h"

#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace albumen {

// The item painter: thumbnail centred in the cell, a frame by selection and focus, the
// two caption lines ("name|key"), the "used" tick and the faded state.
class TZTEasyThumb : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TZTEasyThumb(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void SetCell(int sizeIndex, bool captions);
    QSize Cell() const { return cell_; }
    bool Captions() const { return captions_; }
    // The "ZT_TICK" strip: cells of 32 x 32, colour 32896 (0x008080) transparent.
    void SetTick(const QImage& strip);
    // The mark of the smallest cells (0) or the larger ones (1); null: none to paint.
    const QImage& Tick(int which) const { return tick_[which == 0 ? 0 : 1]; }
    // The whole caption of the item, one line per caption line, when the cell shows it
    // shortened; empty when it shows it whole or shows no caption.
    QString ShortenedCaption(const QFontMetrics& metrics, const QModelIndex& index) const;

private:
    QSize cell_{80, 80};
    bool captions_ = false;
    QImage tick_[2];
};

class TThumbListView : public QListView {
    Q_OBJECT
public:
    explicit TThumbListView(QWidget* parent = nullptr);
    TThumbListModel* Model() const { return model_; }
    void SetModel(TThumbListModel* model);
    TZTEasyThumb* Painter() const { return painter_; }
    void SetCell(int sizeIndex, bool captions);
    // Hides items whose Visible flag is off.
    void ApplyVisibility();
    // The selected photos in the order they were selected.
    QStringList SelectedFilesInOrder() const;
    QList<int> VisibleRows() const;
    // Hints: a function giving the text for a row (empty: no hint). Without a hint, a
    // caption the cell shows shortened is shown whole.
    std::function<QString(int row)> HintText;
    // The hover text of a picture that cannot be shown (empty for the others), shown whether
    // hints are on or not.
    std::function<QString(int row)> RefusalText;
    bool ShowHints = false;

signals:
    void DragStarted();
    void DragEnded();
    void ItemDoubleClicked(int row);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void selectionChanged(
        const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    TThumbListModel* model_ = nullptr;
    TZTEasyThumb* painter_ = nullptr;
    QStringList selectionOrder_;
};

} // namespace albumen
