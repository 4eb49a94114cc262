#pragma once

// The small dialog that asks where a background or layout template of the library goes:
// the current page or double page, or a range, with a page-side filter and mirroring.
// Its answer is an auto-fill request the library panel runs.

#include "document/content/ZTAutoFillData.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace albumen {

class TFBEdit;
class TLanguageSource;
struct TZTTemplate;

// Insert modes: 0 left page, 1 right page, 2 range of pages, 3 double page, 4 range of
// double pages, 5 current page and 6 range of pages of single-page projects.
struct TTemplateInsertOffer {
    QList<int> Modes; // offered, in list order
    int Chosen = -1; // index into Modes, -1 for none
    QStringList Items; // the range lists' items
    bool DoublePage = false; // no page-side filter, no mirroring
    bool HideMirror = false; // layouts are not mirrored
};

// What the dialog offers for a template on the current double page (kind 0 cover ... 3
// last) of a book with the project layout and page count; `limitText` is "TxtLimit". A book
// read from right to left shows its first page on the left and its last on the right.
TTemplateInsertOffer TemplateInsertOffer(bool singlePageTemplate, const QString& templateType,
    int projectLayout, int doublePageKind, int pageCount, const QString& limitText,
    bool rightToLeft = false);

// The request of a mode; `from` and `to` are range list indexes, `leftPage`/`rightPage` the
// numbers of the current double page's pages shown on the left and on the right.
TZTAutoFillData TemplateInsertRequest(int mode, int from, int to, int leftPage, int rightPage,
    int skip, bool mirrorH, bool mirrorV, const TZTTemplate& entry);

bool IsRangeMode(int mode);

class TfrmTemplateInsert : public QDialog {
    Q_OBJECT
public:
    // The book's project layout, the current double page's kind and the numbers of its pages
    // shown on the left and on the right, and the book's reading direction.
    TfrmTemplateInsert(QWidget* parent, const QString& caption, const TZTTemplate& entry,
        int projectLayout, int doublePageKind, int pageCount, int leftPage, int rightPage,
        bool rightToLeft = false);

    const TTemplateInsertOffer& Offer() const { return m_offer; }

    const TZTAutoFillData& Request() const { return m_request; }

    QLabel* labCaption = nullptr;
    QComboBox* cbType = nullptr;
    QLabel* labLimitFrom = nullptr;
    QComboBox* cbLimitFrom = nullptr;
    QLabel* labLimitTo = nullptr;
    QComboBox* cbLimitTo = nullptr;
    QLabel* labSkip = nullptr;
    QComboBox* cbSkip = nullptr;
    QLabel* labMirror = nullptr;
    QCheckBox* chkbMirrorH = nullptr;
    QCheckBox* chkbMirrorV = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

    void UpdateControls();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DialogChange(QObject* sender);
    void btOKClick();
    int mode() const;

    TLanguageSource* LNGSource = nullptr;
    const TZTTemplate& m_entry;
    TZTAutoFillData m_request;
    TTemplateInsertOffer m_offer;
    int m_leftPage;
    int m_rightPage;
};

// Shows the dialog for the document's current double page: true on OK with the request.
bool ShowTemplateInsert(
    TFBEdit& edit, const QString& caption, const TZTTemplate& entry, TZTAutoFillData& request);

} // namespace albumen
