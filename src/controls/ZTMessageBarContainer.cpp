#include "controls/ZTMessageBarContainer.h"

#include "controls/ZTMessageBar.h"
#include "foundation/settings/UserIni.h"

#include <QTimer>

namespace albumen {

TZTMessageBarContainer::TZTMessageBarContainer(QWidget* parent) : TZTPanel(parent)
{
    setObjectName(QStringLiteral("MessageBarContainer"));
    SetBevelOuter(TBevelCut::bvNone);
    UpdateHeight();
}

TZTMessageBarContainer::~TZTMessageBarContainer() = default;

TZTMessageBar* TZTMessageBarContainer::AddMessage(const QString& caption, const QString& section,
    const QString& key, const QString& id, int height, int imageIndex)
{
    if (HasMessage(id))
        return nullptr;
    if (!section.isEmpty() && !key.isEmpty() && ReadUserIniString(section, key) == u"0")
        return nullptr;
    auto* bar = new TZTMessageBar(this);
    bar->SetCaption(caption);
    bar->m_section = section;
    bar->m_id = id;
    bar->m_key = key;
    bar->m_imageIndex = imageIndex;
    bar->resize(width(), std::max(0, height));
    m_bars.prepend(bar);
    bar->show();
    UpdateHeight();
    return bar;
}

bool TZTMessageBarContainer::HasMessage(const QString& id) const
{
    for (const auto& bar : m_bars) {
        if (bar && bar->Id().compare(id, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TZTMessageBar* TZTMessageBarContainer::Bar(int index) const
{
    return index >= 0 && index < m_bars.size() ? m_bars[index].data() : nullptr;
}

void TZTMessageBarContainer::UpdateHeight()
{
    m_bars.removeAll(nullptr);
    int total = 0;
    for (const auto& bar : m_bars)
        total += bar->height();
    if (total <= 0) {
        hide();
        return;
    }
    setFixedHeight(total);
    layoutBars();
    show();
}

void TZTMessageBarContainer::Clear()
{
    // The bars may be in the middle of their own event handlers (a click that clears the
    // stack): they leave the stack now and are freed when control is back in the loop.
    const auto bars = m_bars;
    m_bars.clear();
    for (const auto& bar : bars) {
        if (bar) {
            bar->hide();
            bar->deleteLater();
        }
    }
    UpdateHeight();
}

void TZTMessageBarContainer::CloseRequest(QPointer<TZTMessageBar> bar)
{
    // A request for a bar that Clear or an earlier request already took is ignored.
    if (!bar || !m_bars.contains(bar))
        return;
    m_bars.removeAll(bar);
    bar->hide();
    bar->deleteLater();
    UpdateHeight();
}

void TZTMessageBarContainer::resizeEvent(QResizeEvent* event)
{
    TZTPanel::resizeEvent(event);
    layoutBars();
}

void TZTMessageBarContainer::layoutBars()
{
    int y = 0;
    for (const auto& bar : m_bars) {
        if (!bar)
            continue;
        bar->setGeometry(0, y, width(), bar->height());
        bar->arrange();
        y += bar->height();
    }
}

} // namespace albumen
