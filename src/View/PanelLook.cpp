#include "View/PanelLook.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <stdexcept>
#include <string>

namespace KelmControl::View {

namespace {

const QColor CARD_BORDER(0xcf, 0xd4, 0xdb);
const QColor RULE(0xe1, 0xe4, 0xe9);
const QColor CAPTION(0x5f, 0x66, 0x70);
const QColor LABEL(0x3c, 0x42, 0x49);
const QColor WARNING(0xc7, 0x77, 0x00);
const QColor NOT_ANSWERING(0xa3, 0x3a, 0x32);
const QColor BUTTON_HOVER(0xe6, 0xe9, 0xee);
const QColor BUTTON_DOWN(0xd6, 0xda, 0xe1);
constexpr double CARD_RADIUS = 10;
constexpr double SUB_PANELS_RADIUS = 8;

// The content itself is tested first because findChild looks only at descendants. A missing name
// throws, so callers use the result without a null check.
QWidget* Find(QWidget* content, const char* name) {
    if (content->objectName() == QLatin1String(name)) return content;
    auto* found = content->findChild<QWidget*>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(std::string("KelmPanel markup: element \"") + name +
                                 "\" is missing");
    return found;
}

// Changes one role in a copy of the widget's palette and sets it back, so the other roles keep
// their colours.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Zero points or spacing and a false bold mean "leave as it is", not "reset": (input, 0, true, 1)
// keeps the size, makes the text bold and adds one pixel between letters.
void SetFont(QWidget* widget, double points, bool bold, double spacing = 0) {
    QFont font = widget->font();
    if (points > 0) font.setPointSizeF(points);
    if (bold) font.setBold(true);
    if (spacing > 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    widget->setFont(font);
}

}  // namespace

PanelLook::PanelLook(QWidget* content, const QColor& panelSurface, const QColor& subPanelSurface)
    : QObject(content),
      m_content(content),
      m_header(Find(content, "header")),
      m_subPanels(Find(content, "subPanels")),
      m_panelSurface(panelSurface),
      m_subPanelSurface(subPanelSurface) {
    for (QWidget* surface : {m_content, m_header, m_subPanels}) surface->installEventFilter(this);
    // The painted borders take their pixel from the layout, as a border does.
    m_content->setContentsMargins(1, 1, 1, 1);

    QWidget* input = Find(content, "labelInput");
    SetColour(input, QPalette::WindowText, CAPTION);
    SetFont(input, 0, true, 1);
    for (const char* name : {"labelGain", "labelInputSel", "labelDb"})
        SetColour(Find(content, name), QPalette::WindowText, LABEL);
    // The meter paints its marks in its own font and colour.
    QWidget* meter = Find(content, "meter");
    SetColour(meter, QPalette::WindowText, CAPTION);
    SetFont(meter, 8, false);
    QWidget* warning = Find(content, "textWarningIcon");
    SetColour(warning, QPalette::WindowText, WARNING);
    SetFont(warning, 15, false);
    SetFont(Find(content, "textDeviceName"), 13, true);
    QWidget* state = Find(content, "textAliveState");
    SetColour(state, QPalette::WindowText, NOT_ANSWERING);
    SetFont(state, 9, false);
    auto* gain = static_cast<QLineEdit*>(Find(content, "gainText"));
    SetFont(gain, 13, true);
    gain->setTextMargins(4, 0, 4, 0);
    for (const char* name : {"butInfo", "butDeviceSettings", "buttonClose"}) {
        QWidget* button = Find(content, name);
        SetColour(button, QPalette::ButtonText, LABEL);
        SetFont(button, 12, false);
        button->setAttribute(Qt::WA_Hover);
        button->installEventFilter(this);
    }
}

// True ends the Paint event here, so the widget's own painting does not cover or repeat what was
// drawn. Child widgets get their own Paint events and still show. Other events pass on untouched.
bool PanelLook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) return false;
    if (watched == m_content) {
        PaintCard(m_content, m_panelSurface, CARD_BORDER, CARD_RADIUS);
    } else if (watched == m_subPanels) {
        PaintCard(m_subPanels, m_subPanelSurface, RULE, SUB_PANELS_RADIUS);
    } else if (watched == m_header) {
        QPainter p(m_header);
        // The bottom pixel row: at a height of 40 the rule lies at y = 39.
        p.fillRect(QRect(0, m_header->height() - 1, m_header->width(), 1), RULE);
    } else if (auto* button = qobject_cast<QToolButton*>(watched)) {
        PaintToolButton(button);
    } else {
        return false;
    }
    return true;
}

void PanelLook::PaintCard(QWidget* card, const QColor& fill, const QColor& border, double radius) {
    QPainter p(card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    // A one-pixel pen is centred on its path, so the path is moved in by half a pixel: on a card
    // 100 wide it runs from 0.5 to 99.5 and the stroke fills 0 to 100 without being cut off.
    p.drawRoundedRect(QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void PanelLook::PaintToolButton(QWidget* widget) {
    auto* button = static_cast<QToolButton*>(widget);
    QPainter p(button);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF round = QRectF(button->rect());
    const bool down = button->isDown();
    // Pressed wins over hover; with neither, only the text is drawn and the header shows through.
    if (down || button->underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(down ? BUTTON_DOWN : BUTTON_HOVER);
        p.drawEllipse(round);
    }
    p.setPen(button->palette().color(QPalette::ButtonText));
    p.setFont(button->font());
    p.drawText(button->rect(), Qt::AlignCenter, button->text());
}

}  // namespace KelmControl::View
