/*
 * Hands the engine's rules and help text to the shared command-line reader and passes back its
 * exit code, or nothing for a run.
 */
#include "app/engine_command_line.h"

// The false makes a bare word such as "docs" a misuse; the empty lists leave no option to another
// reader.
CommandLineRules engine_command_line_rules() { return {"quenby-dade-engine", "[OPTION]", false, {}, {}, {}}; }

std::optional<int> answer_engine_command_line(int argc, char** argv) {
    HelpText help;
    help.description =
        "The sync engine of Quenby Dade, without a window. It keeps every folder linked in\n"
        "config.json in step with its GitHub repository until Ctrl+C or SIGTERM: it commits\n"
        "and pushes edits once they have been quiet for debounce_ms, pulls with rebase on a\n"
        "timer and fetches in the background. It prints one line for each change of a\n"
        "project's status (\"Docs: synced: Pushed\") and one for each notification.\n";
    help.environment = sync_engine_environment();
    return answer_command_line(argc, argv, engine_command_line_rules(), help);
}
