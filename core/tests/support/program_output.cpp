/*
 * Runs a program through QProcess with a changed copy of the environment, blocking the caller
 * until it ends or the limit passes, and returns its two output streams separately.
 */
#include "program_output.h"

#include <QProcess>
#include <QStringList>

ProgramOutput run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
                         std::chrono::milliseconds limit) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        if (value)
            env.insert(QString::fromStdString(name), QString::fromStdString(*value));
        else
            env.remove(QString::fromStdString(name));
    }
    QStringList args;
    for (const std::string& argument : arguments) args << QString::fromStdString(argument);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(program), args);
    ProgramOutput output;
    // This is also false when the program could not be started, and exit_code then stays empty.
    if (!process.waitForFinished(static_cast<int>(limit.count()))) {
        process.kill();
        // The second wait lets the killed process be reaped and the last of its output arrive
        // before it is read.
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        output.exit_code = process.exitCode();
    }
    output.out = process.readAllStandardOutput().toStdString();
    output.err = process.readAllStandardError().toStdString();
    return output;
}
