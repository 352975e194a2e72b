#include "MainPage/InterfaceRowDelegate.h"

#include <QApplication>
#include <QPainter>

namespace KelmControl {

namespace {

constexpr int PADDING = 4;
constexpr int GAP = 6;
constexpr int TEXT_FLAGS = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

QSize IndicatorSize(const QStyleOptionViewItem& option) {
    QStyle* style = StyleOf(option);
    return {style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget),
            style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget)};
}

// Where the text goes in a row of the given rectangle.
QRect TextRect(const QStyleOptionViewItem& option, const QRect& row) {
    const int left = row.left() + PADDING + IndicatorSize(option).width() + GAP;
    return QRect(QPoint(left, row.top() + PADDING), QPoint(row.right() - PADDING, row.bottom() - PADDING));
}

}  // namespace

void InterfaceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QStyle* style = StyleOf(opt);
    // The background, selection and focus as the style draws them, no text.
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect text = TextRect(opt, opt.rect);
    const QFontMetrics metrics(opt.font);
    const QSize indicator = IndicatorSize(opt);
    QStyleOptionViewItem check(opt);
    // Centred on the first line of the text, however many lines follow.
    check.rect = QRect(opt.rect.left() + PADDING,
                       text.top() + (metrics.height() - indicator.height()) / 2,
                       indicator.width(), indicator.height());
    check.state = opt.state & ~QStyle::State_HasFocus;
    switch (index.data(Qt::CheckStateRole).toInt()) {
        case Qt::Checked:
            check.state |= QStyle::State_On;
            break;
        case Qt::PartiallyChecked:
            check.state |= QStyle::State_NoChange;
            break;
        default:
            check.state |= QStyle::State_Off;
            break;
    }
    if (!(index.flags() & Qt::ItemIsUserCheckable)) check.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, opt.widget);

    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(text, TEXT_FLAGS, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize InterfaceRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const int width = opt.widget ? opt.widget->width() - 2 * opt.widget->contentsMargins().left()
                                 : opt.rect.width();
    const QRect text = TextRect(opt, QRect(0, 0, std::max(width, 1), 1 << 16));
    const QRect needed = QFontMetrics(opt.font).boundingRect(
        QRect(0, 0, text.width(), 1 << 16), TEXT_FLAGS, index.data(Qt::DisplayRole).toString());
    const int height = std::max(needed.height(), IndicatorSize(opt).height()) + 2 * PADDING;
    return {width, height};
}

bool InterfaceRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    const bool checkable =
        (index.flags() & Qt::ItemIsUserCheckable) && (index.flags() & Qt::ItemIsEnabled);
    if (checkable) {
        if (const auto handled = m_click.Event(event, model, option, index)) return *handled;
    }
    // Space and Select toggle as in any checkable list.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace KelmControl
