#include "git/process_runner.h"

#include <cerrno>
#include <cstring>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include "base/text_util.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// Qt reports a failed start in the child as "<call>: <strerror text>" and a
// refused fork as "Resource error (fork failure): <strerror text>"; the caller
// wants the operating system's text alone. Other texts pass unchanged.
std::string os_start_error(const QString& qt_text) {
    static const QRegularExpression prefixed(QStringLiteral("^(?:[a-z_]+|Resource error \\(fork failure\\)): (.+)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch match = prefixed.match(qt_text);
    return (match.hasMatch() ? match.captured(1) : qt_text).toStdString();
}
}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
    ProcessResult result;
    // QProcess reads an empty working folder as "inherit ours": that would run
    // the command somewhere the caller never named.
    if (request.working_folder && request.working_folder->empty()) {
        result.start_error = std::strerror(ENOENT);
        return result;
    }
    QProcess process;
    QStringList args;
    args.reserve(static_cast<qsizetype>(request.args.size()));
    for (const auto& a : request.args) args << q(a);
    process.setProgram(q(request.program));
    process.setArguments(args);
    if (request.working_folder) process.setWorkingDirectory(q(*request.working_folder));
    if (!request.extra_env.empty()) {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const auto& [key, value] : request.extra_env) env.insert(q(key), q(value));
        process.setProcessEnvironment(env);
    }
    if (!request.stdin_bytes) process.setStandardInputFile(QProcess::nullDevice());
    process.start(request.stdin_bytes ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        result.start_error = os_start_error(process.errorString());
        return result;
    }
    result.started = true;
    if (request.stdin_bytes) {
        // Buffered here and written while we wait below, so a child that
        // answers before reading everything cannot deadlock us.
        process.write(request.stdin_bytes->data(), static_cast<qint64>(request.stdin_bytes->size()));
        process.closeWriteChannel();
    }
    // The blocking wait drains both pipes into QProcess's buffers while it
    // waits, so a child filling either pipe cannot stall.
    process.waitForFinished(-1);
    if (process.state() != QProcess::NotRunning) {
        // Only a failing read gets here; do not leave the child behind.
        process.kill();
        process.waitForFinished(-1);
    }
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    result.exited_normally = process.exitStatus() == QProcess::NormalExit;
    result.exit_code = process.exitCode();
    return result;
}

std::string combined_output(const ProcessResult& result) {
    return utf8_lossy(result.out) + utf8_lossy(result.err);
}
