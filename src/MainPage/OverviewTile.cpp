#include "MainPage/OverviewTile.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <algorithm>
#include <utility>

#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"
#include "View/InputMeter.h"
#include "ViewModels/PanelProperties.h"

namespace KelmControl {

namespace Props = ViewModels::PanelProperties;

namespace {

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

// What a frame repaints.
enum Dirty : unsigned {
    DIRTY_ALL = 1,
    DIRTY_NAME = 2,
    DIRTY_TALKBACK = 4,
    DIRTY_PROGRAM = 8,
    DIRTY_METER = 16,
};

const QColor SURFACE(0x1f, 0x29, 0x37);
const QColor TEXT(0xf9, 0xfa, 0xfb);
const QColor DIM_TEXT(0x9c, 0xa3, 0xaf);
const QColor OFF(0x37, 0x41, 0x51);
const QColor TALKBACK_ON(0xf5, 0x9e, 0x0b);
const QColor PROGRAM_ON(0xdc, 0x26, 0x26);
const QColor ALIVE(0x22, 0xc5, 0x5e);
const QColor NOT_ALIVE(0x9c, 0xa3, 0xaf);
const QColor METER_ON(0x22, 0xc5, 0x5e);
const QColor METER_TOP(0xef, 0x44, 0x44);

constexpr int PAD = 8;

}  // namespace

OverviewTile::OverviewTile(ViewModels::PanelViewModelPtr viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_id(m_viewModel->Id()) {
    setObjectName(QStringLiteral("overviewTile_") + m_id);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(Text("OverviewTileTooltip"));
    ReadAll();
}

OverviewTile::~OverviewTile() {
    Unfollow();
    if (View::LedFrameClock* clock = View::LedFrameClock::Existing()) clock->Forget(this);
}

void OverviewTile::ReadAll() {
    ReadName();
    ReadAlive();
    ReadButtons();
    ReadMeter();
    UpdateAccessibleName();
}

void OverviewTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_subscription) return;
    // What changed while out of sight; the tile is painted whole as it comes in.
    ReadAll();
    m_subscription = m_viewModel->PropertyChanged().Subscribe(
        [this](void*, const Platform::PropertyChangedArgs& e) {
            OnPropertyChanged(e ? e->PropertyName : QString());
        });
}

void OverviewTile::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Unfollow();
}

void OverviewTile::Unfollow() {
    if (!m_subscription) return;
    m_viewModel->PropertyChanged().Unsubscribe(m_subscription);
    m_subscription = 0;
}

void OverviewTile::SetBig(bool big) {
    if (m_big == big) return;
    m_big = big;
    updateGeometry();
    update();
}

QSize OverviewTile::sizeHint() const { return m_big ? QSize(360, 200) : QSize(260, 64); }

OverviewTile::Parts OverviewTile::Layout() const {
    const QRect area = rect().adjusted(PAD, PAD, -PAD, -PAD);
    Parts parts;
    if (m_big) {
        const int nameHeight = area.height() * 2 / 5;
        parts.state = QRect(area.topLeft(), QSize(16, 16));
        parts.name = QRect(area.left() + 24, area.top(), area.width() - 24, nameHeight);
        const int tallyTop = area.top() + nameHeight + PAD;
        const int tallyHeight = area.bottom() - tallyTop - 14 - PAD;
        const int half = (area.width() - PAD) / 2;
        parts.talkback = QRect(area.left(), tallyTop, half, tallyHeight);
        parts.program = QRect(area.left() + half + PAD, tallyTop, area.width() - half - PAD,
                              tallyHeight);
        parts.meter = QRect(area.left(), area.bottom() - 13, area.width(), 14);
    } else {
        const int tally = 56;
        parts.state = QRect(area.left(), area.top() + 4, 12, 12);
        parts.program = QRect(area.right() - tally + 1, area.top(), tally, area.height());
        parts.talkback = parts.program.translated(-tally - PAD, 0);
        const int nameRight = parts.talkback.left() - PAD;
        parts.name = QRect(area.left() + 18, area.top(), nameRight - area.left() - 18,
                           area.height() - 14);
        parts.meter = QRect(area.left(), area.bottom() - 9, nameRight - area.left(), 10);
    }
    return parts;
}

void OverviewTile::OnPropertyChanged(const QString& property) {
    // The meter first: it is what nearly every status changes.
    if (property == Props::METER) {
        const int before = m_meterLit;
        ReadMeter();
        if (m_meterLit != before) Repaint(DIRTY_METER);
        return;
    }
    const bool all = property.isEmpty();
    unsigned changed = 0;
    if (all || property == Props::INFO) {
        const QString before = m_name;
        ReadName();
        if (m_name != before) changed |= DIRTY_NAME;
    }
    if (all || property == Props::ALIVE) {
        const bool before = m_alive;
        ReadAlive();
        // A unit that stops answering dims the whole tile.
        if (m_alive != before) changed |= DIRTY_ALL;
    }
    if (all || property == Props::BUTTON_STATES) {
        const bool talkback = m_talkback;
        const bool program = m_program;
        ReadButtons();
        if (m_talkback != talkback) changed |= DIRTY_TALKBACK;
        if (m_program != program) changed |= DIRTY_PROGRAM;
    }
    if (all) {
        const int before = m_meterLit;
        ReadMeter();
        if (m_meterLit != before) changed |= DIRTY_METER;
    }
    if (!changed) return;
    UpdateAccessibleName();
    Repaint(changed);
}

void OverviewTile::Repaint(unsigned parts) {
    if (!m_dirty) View::LedFrameClock::Instance().Request(this);
    m_dirty |= parts;
}

void OverviewTile::OnFrame() {
    const unsigned dirty = std::exchange(m_dirty, 0u);
    // A tile out of sight is painted whole when it comes into view.
    if (!isVisible()) return;
    if (dirty & DIRTY_ALL) {
        update();
        return;
    }
    const Parts parts = Layout();
    if (dirty & DIRTY_NAME) update(parts.name);
    if (dirty & DIRTY_TALKBACK) update(parts.talkback);
    if (dirty & DIRTY_PROGRAM) update(parts.program);
    if (dirty & DIRTY_METER) update(parts.meter);
}

void OverviewTile::ReadName() { m_name = Platform::VisibleText(m_viewModel->Name()); }

void OverviewTile::ReadAlive() { m_alive = m_viewModel->IsDeviceAlive(); }

void OverviewTile::ReadButtons() {
    m_talkback = m_viewModel->TalkbackState();
    m_program = m_viewModel->ProgramState();
}

void OverviewTile::ReadMeter() {
    // The panel's steps: a tile and its panel light the same LEDs.
    m_meterLit = View::InputMeter::StepOf(m_viewModel->MeterLevel());
}

void OverviewTile::UpdateAccessibleName() {
    const QString name = QStringList{m_name, Text(m_alive ? "AnsweringText" : "NotAnsweringEntry"),
                                     Text(m_talkback ? "TalkbackOnText" : "TalkbackOffText"),
                                     Text(m_program ? "ProgramOnText" : "ProgramOffText")}
                             .join(QStringLiteral(", "));
    if (accessibleName() != name) setAccessibleName(name);
}

void OverviewTile::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRegion(event->region());
    p.fillRect(rect(), SURFACE);
    const Parts parts = Layout();
    const auto tally = [&](const QRect& r, bool on, const QColor& onColour, const char* key) {
        p.setPen(Qt::NoPen);
        p.setBrush(on && m_alive ? onColour : OFF);
        p.drawRoundedRect(r, 6, 6);
        QFont font = this->font();
        font.setBold(true);
        font.setPixelSize(std::max(10, std::min(r.height() / 3, r.width() / 6)));
        p.setFont(font);
        p.setPen(on && m_alive ? TEXT : DIM_TEXT);
        p.drawText(r, Qt::AlignCenter, Text(key));
    };
    tally(parts.talkback, m_talkback, TALKBACK_ON, "KelmPanel.butTalkback.Caption");
    tally(parts.program, m_program, PROGRAM_ON, "KelmPanel.butProgram.Caption");

    p.setPen(Qt::NoPen);
    p.setBrush(m_alive ? ALIVE : NOT_ALIVE);
    p.drawEllipse(parts.state);

    QFont nameFont = font();
    nameFont.setBold(true);
    nameFont.setPixelSize(m_big ? std::max(14, parts.name.height() * 2 / 3) : 15);
    p.setFont(nameFont);
    p.setPen(m_alive ? TEXT : DIM_TEXT);
    const QString shown =
        QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, parts.name.width());
    p.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    const int gap = 3;
    const int segment = (parts.meter.width() - 3 * gap) / 4;
    for (int i = 0; i < 4; ++i) {
        const QRect r(parts.meter.left() + i * (segment + gap), parts.meter.top(), segment,
                      parts.meter.height());
        p.setBrush(i < m_meterLit && m_alive ? (i == 3 ? METER_TOP : METER_ON) : OFF);
        p.drawRect(r);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void OverviewTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Activated(m_id);
}

void OverviewTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit Activated(m_id);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace KelmControl
