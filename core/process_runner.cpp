/*
 * Runs one program to its end through QProcess and returns its exit state and raw output. The
 * calling thread blocks throughout, and a failed start returns early with only the start error
 * set.
 */
#include "process_runner.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "text_util.h"

namespace {
// Reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
    ProcessResult result;
    QProcess process;
    QStringList args;
    args.reserve(static_cast<qsizetype>(request.args.size()));
    for (const auto& a : request.args) args << q(a);
    process.setProgram(q(request.program));
    process.setArguments(args);
    if (request.working_folder) process.setWorkingDirectory(q(*request.working_folder));
    if (!request.extra_env.empty()) {
        // Starts from the full system environment because setProcessEnvironment replaces what the
        // child would inherit; with only the extra pairs it would lose PATH and the rest. insert
        // overwrites a name already there.
        auto env = QProcessEnvironment::systemEnvironment();
        for (const auto& [key, value] : request.extra_env) env.insert(q(key), q(value));
        process.setProcessEnvironment(env);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        result.start_error = process.errorString().toStdString();
        return result;
    }
    result.started = true;
    // Read as we go: a child that fills a pipe must never stall on us.
    while (!process.waitForFinished(-1)) {
        // waitForFinished also answers false for a process that has already ended, so the state
        // decides when to leave the loop.
        if (process.state() == QProcess::NotRunning) break;
    }
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    result.exited_normally = process.exitStatus() == QProcess::NormalExit;
    result.exit_code = process.exitCode();
    return result;
}

std::string combined_output(const ProcessResult& result) {
    // Each stream is decoded by itself, so a character cut off at the end of stdout cannot join
    // with the first bytes of stderr.
    return utf8_lossy(result.out) + utf8_lossy(result.err);
}
