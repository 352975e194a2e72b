#pragma once

#include <QWidget>
#include <cstdint>

#include "Platform/Event.h"
#include "View/LedFrameClock.h"
#include "ViewModels/IMainViewModel.h"

namespace KelmControl {

// One open unit in the overview: its name, whether it answers, the talkback
// and program states as large tallies and the meter. It only reads the
// panel's view model; a click asks for the full panel and changes nothing on
// the unit. A change is what the tile shows at once; the part that changed
// alone is repainted at the next frame of the panels' LedFrameClock. A tile
// out of sight (the panels shown instead of the overview) follows nothing,
// and reads the unit's state anew when it comes into view.
class OverviewTile final : public QWidget, private View::LedFrameClock::Client {
    Q_OBJECT
public:
    explicit OverviewTile(ViewModels::PanelViewModelPtr viewModel, QWidget* parent = nullptr);
    ~OverviewTile() override;

    const QString& Id() const { return m_id; }
    // The big look: names and talk states readable across a room.
    void SetBig(bool big);
    bool IsBig() const { return m_big; }

    // What the tile shows now, as a test or assistive technology reads it.
    bool ShowsAlive() const { return m_alive; }
    bool ShowsTalkback() const { return m_talkback; }
    bool ShowsProgram() const { return m_program; }
    int ShowsMeterLit() const { return m_meterLit; }
    const QString& ShownName() const { return m_name; }

    QSize sizeHint() const override;

signals:
    // The operator asked for this unit's full panel.
    void Activated(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts {
        QRect name;
        QRect state;
        QRect talkback;
        QRect program;
        QRect meter;
    };
    Parts Layout() const;
    void OnPropertyChanged(const QString& property);
    void ReadName();
    void ReadAlive();
    void ReadButtons();
    void ReadMeter();
    void UpdateAccessibleName();
    void ReadAll();
    void Unfollow();
    // Repaints `parts` (Dirty bits) at the next frame.
    void Repaint(unsigned parts);
    void OnFrame() override;

    ViewModels::PanelViewModelPtr m_viewModel;
    QString m_id;
    Platform::SubscriptionId m_subscription = 0;
    QString m_name;
    bool m_alive = false;
    bool m_talkback = false;
    bool m_program = false;
    int m_meterLit = 0;
    bool m_big = false;
    unsigned m_dirty = 0;
};

}  // namespace KelmControl
