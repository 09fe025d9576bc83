/*
 * Supplies the tray program's option rules and help text to the shared command-line code, which
 * does the parsing; no argument is examined here.
 */
#include "program/tray_command_line.h"

CommandLineRules tray_command_line_rules() {
    CommandLineRules rules{"quenby-dade", "[OPTION]... [quenbydocs:ADDRESS]", true, {}, {}, {}};
    // QGuiApplication's and QApplication's documented options: the command line
    // reaches Qt whole, so they stay usable.
    rules.foreign_flags = {"reverse", "widgetcount", "sync"};
    // Kept apart from the flags because each takes a value: in "-platform xcb" the word xcb
    // belongs to the option and must not be taken for a link.
    rules.foreign_with_value = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display",
                                "geometry", "name", "style", "stylesheet"};
    // Marks where the web engine's own arguments begin; the words after it are not this program's
    // to judge.
    rules.foreign_rest = "--webEngineArgs";
    return rules;
}

std::optional<int> answer_tray_command_line(int argc, char** argv) {
    HelpText help;
    help.description =
        "The tray program of Quenby Dade: an icon in the notification area and a status\n"
        "panel that link folders of Markdown documentation to their GitHub repositories,\n"
        "which its sync engine keeps in step. A quenbydocs: address carries a sign-in\n"
        "code from the website. It needs a desktop session; without one, run\n"
        "quenby-dade-engine.\n";
    help.options_note =
        "  Qt's own options (-platform, -display, -style, -reverse, ...) go to Qt, and\n"
        "  everything after --webEngineArgs to the web engine.\n";
    // The sync engine's variables come first and the desktop ones are appended, so the entries
    // shared with the engine are not repeated here.
    help.environment = sync_engine_environment();
    help.environment.insert(
        help.environment.end(),
        {{"XDG_DATA_HOME", "the folder of the link handler's desktop entry and the panel's\n"
                           "storage (an absolute path; else ~/.local/share)"},
         {"DISPLAY", "the X display of the icon and the panel"},
         {"WAYLAND_DISPLAY", "the Wayland display, when the session has one"},
         {"QT_QPA_PLATFORM", "Qt's platform plugin (xcb, wayland, offscreen)"},
         {"QT_LOGGING_RULES", "Qt's log rules; they win over the program's default, which\n"
                              "hides the web engine's start-up report"}});
    // Parsing uses the same rules function that others can call, so both see one option list. An
    // empty result lets the launch go on.
    return answer_command_line(argc, argv, tray_command_line_rules(), help);
}
