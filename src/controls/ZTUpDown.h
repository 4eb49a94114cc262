#pragma once

// The up-down button pair inside a spin edit: each click (and each auto-repeat while
// held) is one step.

#include <QWidget>

#include <functional>

class QToolButton;

namespace albumen {

enum class TUDBtnType { btNext, btPrev };

class TZTUpDown : public QWidget {
    Q_OBJECT

public:
    explicit TZTUpDown(QWidget* parent = nullptr);

    std::function<void(QObject* sender, TUDBtnType button)> OnClick;
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace albumen
