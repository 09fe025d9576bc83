#include "git/git_failure.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/build_constants.h"
#include "base/text_util.h"

namespace {
constexpr std::string_view kFolderNotFoundLead = "Folder not found: ";

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

bool is_reason_line(std::string_view line) {
    for (std::string_view lead : {"error:", "fatal:", "! ["})
        if (line.starts_with(lead)) return true;
    // git pads the remote's lines; one that is only the prefix says nothing.
    if (line.starts_with("remote:")) return !trim_unicode(line.substr(7)).empty();
    // The sentence the runner adds when it stopped a run at its ceiling.
    return line.starts_with("git ") && contains(line, " timed out after ") && line.ends_with(" and was stopped.");
}

// Runs of blanks and tabs as one blank: git aligns its ref lines with them.
std::string single_spaced(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && !out.empty() && out.back() == ' ') continue;
        out += blank ? ' ' : c;
    }
    return out;
}

bool ends_a_sentence(std::string_view line) {
    return !line.empty() && std::string_view(".!?:)'\"").find(line.back()) != std::string_view::npos;
}

bool is_folder(const std::string& folder) {
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

GitFailure classify_git_failure(std::string_view text) {
    if (text == git_not_found_text()) return GitFailure::GitMissing;
    if (text.starts_with(kFolderNotFoundLead)) return GitFailure::FolderMissing;
    const std::string lower = ascii_lower(text);
    if (contains(lower, "detected dubious ownership")) return GitFailure::DubiousOwnership;
    if (contains(lower, "not a git repository")) return GitFailure::NotARepository;
    if (contains(lower, "conflict")) return GitFailure::Conflict;
    return GitFailure::Other;
}

std::string git_not_found_text() { return std::string("git was not found. Install git and restart ") + kProductName + "."; }

std::string folder_not_found_text(std::string_view folder) {
    return std::string(kFolderNotFoundLead).append(folder).append(". Syncing resumes when it is back.");
}

std::string git_start_failure_text(const std::optional<std::string>& folder, const std::string& start_error) {
    // The runner changes into the folder as part of the start, so a folder
    // that is gone fails the start with the same error as a missing program.
    if (folder && folder->empty()) return start_error;  // refused before any start
    if (folder && !is_folder(*folder)) return folder_not_found_text(*folder);
    if (start_error == std::strerror(ENOENT)) return git_not_found_text();
    return start_error;
}

std::optional<std::string> unusable_repository_reason(std::string_view text) {
    switch (classify_git_failure(text)) {
    case GitFailure::GitMissing:
    case GitFailure::FolderMissing:
    case GitFailure::DubiousOwnership:
        return git_reason_line(text);
    default:
        return std::nullopt;
    }
}

bool is_unreachable_network(std::string_view text) {
    const std::string lower = ascii_lower(text);
    for (std::string_view sign : {"could not resolve host", "temporary failure in name resolution",
                                  "couldn't connect to server", "failed to connect to", "connection refused",
                                  "timed out", "network is unreachable", "no route to host", "operation too slow"})
        if (contains(lower, sign)) return true;
    return false;
}

bool is_push_behind_remote(std::string_view text) {
    const std::string lower = ascii_lower(text);
    // A push that raced a teammate's loses the ref's lock to it.
    const bool raced = contains(lower, "cannot lock ref") && contains(lower, " but expected ");
    return raced || contains(lower, "(fetch first)") || contains(lower, "(non-fast-forward)");
}

std::string git_reason_line(std::string_view text) {
    // The refusal's own lines after its "fatal:" name the fix.
    if (classify_git_failure(text) == GitFailure::DubiousOwnership) return one_line(text);
    std::vector<std::string> reasons;
    // What the last reason line leaves open: git wraps a long sentence, and
    // lists what a message is about below it, indented.
    enum class Open { Nothing, Sentence, List } open = Open::Nothing;
    for (std::string_view line : split_terminated(text, '\n')) {
        std::string trimmed = single_spaced(trim_unicode(line));
        if (is_reason_line(trimmed)) {
            reasons.push_back(trimmed);
        } else if (open == Open::Sentence && !trimmed.empty()) {
            size_t end = trimmed.find(". ");
            if (end != std::string::npos) trimmed.resize(end + 1);
            reasons.back() += " " + trimmed;
        } else if (open == Open::List && !trimmed.empty() && (line.starts_with('\t') || line.starts_with(' '))) {
            reasons.back() += (reasons.back().ends_with(':') ? " " : ", ") + trimmed;
            continue;
        } else {
            open = Open::Nothing;
            continue;
        }
        if (reasons.back().starts_with("remote:"))
            open = Open::Nothing;  // each of the remote's lines carries its own prefix
        else if (trimmed.ends_with(':'))
            open = Open::List;
        else
            open = ends_a_sentence(trimmed) ? Open::Nothing : Open::Sentence;
    }
    return reasons.empty() ? one_line(text) : joined(reasons, "; ");
}
