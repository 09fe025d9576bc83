/*
 * Writes a Node.js program put together from the requested behaviour, then points
 * QUENBY_REWRITE_CLI at it. Each run appends its arguments to a log as one line of JSON, and
 * calls() parses that log back, so the two processes share nothing but the file.
 */
#include "fake_cli_script.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

FakeCliScript::FakeCliScript(const std::string& folder, const Behaviour& behaviour)
    : log_(folder + "/cli-calls.log"), child_pid_file_(folder + "/cli-child.pid") {
    std::string script = folder + "/fake-cli.js";
    // JSON string literals are valid JavaScript string literals.
    auto literal = [](const std::string& s) { return nlohmann::json(s).dump(); };
    std::ofstream out(script, std::ios::trunc);
    out << "'use strict';\n"
           "const fs = require('fs'), path = require('path');\n"
           "const args = process.argv.slice(2);\n"
           "fs.appendFileSync(" << literal(log_) << ", JSON.stringify(args) + '\\n');\n";
    if (behaviour.write_quenby_files) {
        out << "const dir = path.join(args[2], '.quenby');\n"
               "fs.mkdirSync(dir, { recursive: true });\n"
               "fs.writeFileSync(path.join(dir, '_history.json'), JSON.stringify({ run: process.pid }));\n"
               "fs.writeFileSync(path.join(dir, '_var_snapshot.json'), JSON.stringify({ paths: args[4] }));\n";
    }
    // Comes before the ending is chosen, so a script that hangs or prints without end has written
    // its stderr text too.
    out << "process.stderr.write(" << literal(behaviour.stderr_text) << ");\n";
    switch (behaviour.ending) {
    case FakeCliEnding::Exit:
        // The exit waits for the write's callback, since process.exit can drop output still queued
        // for a pipe.
        out << "process.stdout.write(" << literal(behaviour.stdout_text) << ", () => process.exit("
            << behaviour.exit_code << "));\n";
        break;
    case FakeCliEnding::Hang:
        out << "const child = require('child_process').spawn('sleep', ['600'], { stdio: 'ignore' });\n"
               "fs.writeFileSync(" << literal(child_pid_file_) << ", String(child.pid));\n"
               "setInterval(() => {}, 1000);\n";
        break;
    case FakeCliEnding::PrintForever:
        out << "const chunk = 'x'.repeat(65536);\n"
               "for (;;) process.stdout.write(chunk);\n";
        break;
    }
    // Closing flushes the script to disk before the variable makes it reachable.
    out.close();
    variable_ = std::make_unique<ScopedEnv>("QUENBY_REWRITE_CLI", script);
}

std::vector<std::vector<std::string>> FakeCliScript::calls() const {
    std::vector<std::vector<std::string>> calls;
    // Before the first call there is no log; the read then fails at once and the result is empty.
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
    return calls;
}
