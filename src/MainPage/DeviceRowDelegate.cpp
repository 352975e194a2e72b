#include "MainPage/DeviceRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "MainPage/DeviceListModel.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl {

namespace {

constexpr int ROW_PADDING = 6;
constexpr int GAP = 8;
const QColor HOVER_FILL(0xe0, 0xe6, 0xee);
const QColor FOCUS_OUTLINE(0x3b, 0x78, 0xc4);
const QColor WARNING(0xc2, 0x6a, 0x00);
const QColor MUTED(0x7a, 0x85, 0x94);
const QString WARNING_SIGN = QStringLiteral("⚠");
// A unit added by address carries a small muted word, not a sign that
// looks like a button.
constexpr double TAG_SCALE = 0.82;

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

QRect CheckRect(const QStyleOptionViewItem& option, const QRect& row, bool showName) {
    QStyle* style = StyleOf(option);
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
    const int x = showName ? row.left() + ROW_PADDING : row.center().x() - width / 2;
    return {x, row.center().y() - height / 2 + 1, width, height};
}

}  // namespace

void DeviceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QRect row = opt.rect.adjusted(1, 1, -1, -1);
    const QString name = index.data(Qt::DisplayRole).toString();
    const bool showName = !name.isEmpty();
    const bool notAnswering = index.data(DeviceListModel::NotAnsweringRole).toBool();
    const bool byHand = index.data(DeviceListModel::AddedByHandRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (opt.state & QStyle::State_MouseOver) {
        QPainterPath path;
        path.addRoundedRect(QRectF(row), 4, 4);
        painter->fillPath(path, HOVER_FILL);
    }
    if ((opt.state & QStyle::State_HasFocus) && widget && widget->hasFocus()) {
        painter->setPen(QPen(FOCUS_OUTLINE, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }

    // The application's own check box: the page's style sheet clears the
    // list's palette, which would paint the box in one colour.
    QStyleOptionButton check;
    check.rect = CheckRect(opt, row, showName);
    check.palette = QApplication::palette();
    check.state = QStyle::State_Enabled;
    switch (opt.checkState) {
        case Qt::Checked:
            check.state |= QStyle::State_On;
            break;
        case Qt::PartiallyChecked:
            check.state |= QStyle::State_NoChange;
            break;
        case Qt::Unchecked:
            check.state |= QStyle::State_Off;
            break;
    }
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, nullptr);

    const QFontMetrics metrics(opt.font);
    QRect text(check.rect.right() + GAP, row.top(), 0, row.height());
    text.setRight(row.right() - ROW_PADDING);
    if (notAnswering || byHand) {
        if (showName && notAnswering) {
            painter->setPen(WARNING);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                              WARNING_SIGN);
            text.setRight(text.right() - metrics.horizontalAdvance(WARNING_SIGN) - GAP / 2);
        }
        if (showName && byHand) {
            QFont small(opt.font);
            small.setPointSizeF(small.pointSizeF() * TAG_SCALE);
            const QString tag = Platform::ResourceLoader::GetString(QStringLiteral("AddedByHandTag"));
            painter->setFont(small);
            painter->setPen(MUTED);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, tag);
            text.setRight(text.right() - QFontMetrics(small).horizontalAdvance(tag) - GAP);
        }
        if (!showName && notAnswering) {
            // No room for a sign: a dot on the check box's corner.
            painter->setPen(Qt::NoPen);
            painter->setBrush(WARNING);
            painter->drawEllipse(QPointF(check.rect.right() + 1, check.rect.top() - 1), 3.5, 3.5);
        }
    }
    if (showName) {
        painter->setPen(notAnswering ? MUTED : opt.palette.color(QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          metrics.elidedText(name, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

QSize DeviceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    ++m_measurements;
    const QStyle* style = StyleOf(option);
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
    const int height = std::max(QFontMetrics(option.font).height(), indicator) + 2 * ROW_PADDING;
    return {std::max(option.rect.width(), 0), height};
}

bool DeviceRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    // Like a check box, the whole row with its name takes the click.
    return m_click.Event(event, model, option, index).value_or(false);
}

}  // namespace KelmControl
