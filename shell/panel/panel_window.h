#pragma once
// The window operations the panel's show/hide rules need, in physical pixels.

#include <optional>
#include <string>

#include "panel/panel_placement.h"

class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    virtual std::string label() const = 0;
    virtual bool is_visible() const = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // The size the window asks for (its configured size); nothing when unknown.
    virtual std::optional<PanelSize> wanted_size() const = 0;
    virtual void set_size(PanelSize size) = 0;
    // The work area of the window's current monitor, else of the primary one.
    virtual std::optional<WorkArea> work_area() const = 0;
    virtual void set_position(PanelPosition position) = 0;
};
