#include "git/git_runner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "base/build_constants.h"
#include "git/autostash.h"
#include "git/git_author.h"
#include "git/process_runner.h"
#include "base/text_util.h"

ProcessResult run_git_process(const std::string& folder, const std::vector<std::string>& args,
                              const std::optional<std::string>& input) {
    GitAuthor author = copy_git_author();
    if (author.name.empty()) author.name = kProductName;
    if (author.email.empty()) author.email = kPlaceholderEmail;

    ProcessRequest request;
    request.program = "git";
    request.args = {"-c", "user.name=" + author.name, "-c", "user.email=" + author.email};
    request.args.insert(request.args.end(), args.begin(), args.end());
    request.working_folder = folder;
    request.stdin_bytes = input;
    return run_process(request);
}

Outcome run_git(const std::string& folder, const std::vector<std::string>& args) {
    ProcessResult run = run_git_process(folder, args);
    if (!run.started) return Outcome::failure(run.start_error);
    std::string text = combined_output(run);
    return run.succeeded() ? Outcome::success(std::move(text)) : Outcome::failure(std::move(text));
}

Outcome git_pull_rebase(const std::string& folder) {
    Outcome pull = pull_keeping_autostash(folder, [&] { return run_git(folder, {"pull", "--rebase", "--autostash"}); });
    if (!pull.ok) return pull;
    Outcome head = run_git(folder, {"rev-parse", "HEAD"});
    if (!head.ok) return head;
    return Outcome::success(trim_unicode(head.text));
}

std::optional<std::string> git_output_trimmed(const std::string& folder, const std::vector<std::string>& args) {
    Outcome run = run_git(folder, args);
    if (!run.ok) return std::nullopt;
    std::string trimmed = trim_unicode(run.text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string git_show_stage(const std::string& folder, int stage, const std::string& path) {
    Outcome run = run_git(folder, {"show", std::string(":").append(std::to_string(stage)).append(":").append(path)});
    return run.ok ? run.text : std::string();
}

std::string github_slug_from_remote(const std::string& remote) {
    std::string s = trim_unicode(remote);
    while (s.ends_with("/")) s.pop_back();
    while (s.ends_with(".git")) s.resize(s.size() - 4);

    const std::string host = kGithubHost;
    const std::string ssh_short = std::string("git@").append(host).append(":");
    const std::string ssh_url = std::string("ssh://git@").append(host).append("/");
    const std::string marker = host + "/";
    std::string rest;
    if (s.starts_with(ssh_short)) {
        rest = s.substr(ssh_short.size());
    } else if (s.starts_with(ssh_url)) {
        rest = s.substr(ssh_url.size());
    } else if (auto at = s.find(marker); at != std::string::npos) {
        auto begin = at + marker.size();
        auto next = s.find(marker, begin);
        rest = s.substr(begin, next == std::string::npos ? std::string::npos : next - begin);
    } else {
        rest = s;
    }
    while (rest.starts_with("/")) rest.erase(0, 1);
    while (rest.ends_with("/")) rest.pop_back();
    return ascii_lower(rest);
}

std::optional<std::string> file_sha256_hex(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return hash.result().toHex().toStdString();
}
