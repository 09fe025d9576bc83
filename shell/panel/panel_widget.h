#pragma once
// The status panel's window: frameless, translucent, always on top, no
// taskbar button, holding the page's web view. Its title and size come from
// the window's configuration.

#include <functional>

#include <QSize>
#include <QWidget>

#include "panel/panel_window.h"

class PanelWidget : public QWidget, public PanelWindow {
public:
    explicit PanelWidget(QWidget* parent = nullptr);

    // The web view (or any content) filling the window.
    void set_content(QWidget* content);
    // The configured size, in logical pixels: the window takes it at once, no
    // larger than its monitor's work area allows.
    void set_wanted_size(QSize size);
    // Called for a close request (which is always refused) and for focus loss.
    void on_close_request(std::function<void()> handler) { close_handler_ = std::move(handler); }
    void on_focus_lost(std::function<void()> handler) { blur_handler_ = std::move(handler); }

    std::string label() const override;
    bool is_visible() const override;
    void hide() override;
    void show() override;
    void focus() override;
    std::optional<PanelSize> wanted_size() const override;
    void set_size(PanelSize size) override;
    std::optional<WorkArea> work_area() const override;
    void set_position(PanelPosition position) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double pixel_ratio() const;
    QSize wanted_;
    std::function<void()> close_handler_;
    std::function<void()> blur_handler_;
};
