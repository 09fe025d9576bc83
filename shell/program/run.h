#pragma once
// The program's entry: builds the context, starts the desktop services and
// the event loop. Returns the process's exit code.

int run(int argc, char** argv);
