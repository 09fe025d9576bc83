#include "panel/status_panel.h"

#include <utility>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPanel, "quenby.shell.panel", QtWarningMsg)

namespace {
constexpr std::uint32_t kClickAfterBlurHideNs = 280'000'000;
constexpr std::uint32_t kBlurAfterShowNs = 200'000'000;
}  // namespace

StatusPanel::StatusPanel(std::function<PanelWindow*()> find_window, const std::atomic<bool>& held, PanelClock clock)
    : find_window_(std::move(find_window)), held_(held), clock_(std::move(clock)) {}

void StatusPanel::show_status_panel(const std::optional<IconRect>& icon) {
    PanelWindow* window = find_window_();
    if (!window) return;
    qCDebug(lcPanel) << "show" << (icon ? "at the icon" : "in the corner") << "visible" << window->is_visible();
    if (icon) {
        if (window->is_visible()) {
            window->hide();
            return;
        }
        // The press that took the focus already hid the panel; its release must not reopen it.
        if (elapsed_less_than(hidden_at_, kClickAfterBlurHideNs, clock_)) {
            qCDebug(lcPanel) << "click ignored: just hidden on focus loss";
            return;
        }
    }
    if (auto wanted = window->wanted_size()) {
        const std::optional<IconRect> tray_icon = !icon && locate_tray_icon_ ? locate_tray_icon_() : std::nullopt;
        const PanelPlacement placement = place_panel(icon, *wanted, window->work_area(), tray_icon);
        window->set_size(placement.size);
        if (placement.position) window->set_position(*placement.position);
    }
    shown_at_.set(clock_());
    window->show();
    window->focus();
}

void StatusPanel::hide_panel_on_blur(PanelWindow& window) {
    if (window.label() != kPanelLabel) return;
    if (held_.load()) return;
    if (elapsed_less_than(shown_at_, kBlurAfterShowNs, clock_)) return;
    qCDebug(lcPanel) << "hidden on focus loss";
    window.hide();
    hidden_at_.set(clock_());
}

void StatusPanel::on_close_requested(PanelWindow& window) {
    qCDebug(lcPanel) << "close request";
    window.hide();
}
