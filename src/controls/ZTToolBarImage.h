#pragma once

// A picture and a push button for the tool bar, each of which may stand at its right end.

#include <QLabel>
#include <QPushButton>

namespace albumen {

class TZTToolBarImage : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    bool AlignRight() const { return property("alignRight").toBool(); }
    void SetAlignRight(bool alignRight);
};

class TZTToolBarStandardButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;
    bool AlignRight() const { return property("alignRight").toBool(); }
    void SetAlignRight(bool alignRight);
};

} // namespace albumen
