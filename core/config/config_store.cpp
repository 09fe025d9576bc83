#include "config/config_store.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include <QFile>
#include <QString>

#include "base/atomic_file.h"
#include "config/json_forms.h"
#include "base/text_util.h"

namespace {

QString qpath(const std::string& path) { return QString::fromStdString(path); }

Result<std::string> read_whole_file(const std::string& path) {
    QFile file(qpath(path));
    // Also refuses a folder.
    if (!file.open(QIODevice::ReadOnly)) return Result<std::string>::failure(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return Result<std::string>::failure(file.errorString().toStdString());
    return Result<std::string>::success(bytes.toStdString());
}

// The file's Config as stored, or why the file cannot serve as one.
Result<Config> read_stored_config_or_why(const std::string& path) {
    auto text = read_whole_file(path);
    if (!text.ok()) return Result<Config>::failure(text.error);
    if (!is_valid_utf8(*text.value)) return Result<Config>::failure("not UTF-8 text");
    return config_from_config_text(*text.value);
}

std::optional<Config> read_stored_config(const std::string& path) {
    return std::move(read_stored_config_or_why(path).value);
}

bool is_file_or_link(const std::string& path) {
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    return !error && (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status));
}

// An unreadable config.json may still hold projects the user cares about: it
// is moved aside (replacing an older copy) rather than overwritten. False when
// that failed, in which case the file must not be replaced.
bool keep_unreadable_file_aside(const std::string& path) {
    // Anything but a file (or a link) at the path is left alone; the write then fails.
    if (!is_file_or_link(path)) return true;
    if (read_stored_config(path)) return true;
    std::error_code error;
    std::filesystem::rename(path, path + ".unreadable", error);
    return !error;
}

}  // namespace

Config default_config() {
    // The record's own initial values are the defaults.
    return Config{};
}

std::optional<std::string> config_unreadable_reason(const std::string& path) {
    if (!is_file_or_link(path)) return std::nullopt;
    Result<Config> stored = read_stored_config_or_why(path);
    if (stored.ok()) return std::nullopt;
    return stored.error;
}

std::optional<std::string> config_unreadable_notice(const std::string& path) {
    std::optional<std::string> why = config_unreadable_reason(path);
    if (!why) return std::nullopt;
    return "Could not read " + path + " (" + *why + "); it will be kept aside as " + path +
           ".unreadable at the first save.";
}

Config load_config(const std::string& path) {
    auto stored = read_stored_config(path);
    if (!stored) return default_config();
    std::uint64_t& debounce = stored->preferences.debounce_ms;
    debounce = std::clamp(debounce, MIN_DEBOUNCE_MS, MAX_DEBOUNCE_MS);
    return std::move(*stored);
}

void save_config(const std::string& path, const Config& config) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!keep_unreadable_file_aside(path)) return;

    (void)replace_file_whole(path, config_to_pretty_text(config));
}
