#include "panel/panel_widget.h"

#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "panel/status_panel.h"

PanelWidget::PanelWidget(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(kPanelLabel);
    // The window manager's (and the tests') way to tell the panel from our other windows.
    setWindowRole(kPanelLabel);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PanelWidget::set_content(QWidget* content) { layout()->addWidget(content); }

std::string PanelWidget::label() const { return kPanelLabel; }
bool PanelWidget::is_visible() const { return isVisible(); }
void PanelWidget::hide() { QWidget::hide(); }
void PanelWidget::show() { QWidget::show(); }

void PanelWidget::focus() {
    raise();
    activateWindow();
}

double PanelWidget::pixel_ratio() const {
    QScreen* current = screen() ? screen() : QGuiApplication::primaryScreen();
    return current ? current->devicePixelRatio() : 1.0;
}

void PanelWidget::set_wanted_size(QSize size) {
    wanted_ = size;
    if (auto wanted = wanted_size()) {
        if (auto area = work_area()) set_size(panel_size_within(*wanted, *area));
        else set_size(*wanted);
    }
}

std::optional<PanelSize> PanelWidget::wanted_size() const {
    const QSize size = (wanted_.isValid() ? wanted_ : QWidget::size()) * pixel_ratio();
    if (size.isEmpty()) return std::nullopt;
    return PanelSize{static_cast<std::uint32_t>(size.width()), static_cast<std::uint32_t>(size.height())};
}

void PanelWidget::set_size(PanelSize size) {
    const double ratio = pixel_ratio();
    QWidget::resize(QSize(static_cast<int>(std::lround(size.width / ratio)), static_cast<int>(std::lround(size.height / ratio))));
}

std::optional<WorkArea> PanelWidget::work_area() const {
    QScreen* current = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!current) return std::nullopt;
    const double ratio = current->devicePixelRatio();
    const QRect area = current->availableGeometry();
    return WorkArea{static_cast<std::int32_t>(area.x() * ratio), static_cast<std::int32_t>(area.y() * ratio),
                    static_cast<std::uint32_t>(area.width() * ratio), static_cast<std::uint32_t>(area.height() * ratio)};
}

void PanelWidget::set_position(PanelPosition position) {
    const double ratio = pixel_ratio();
    move(QPoint(static_cast<int>(position.x / ratio), static_cast<int>(position.y / ratio)));
}

void PanelWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (close_handler_) close_handler_();
}

void PanelWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && blur_handler_) blur_handler_();
}
