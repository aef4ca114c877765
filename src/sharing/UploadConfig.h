#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// ~/.config/pictavo/config.json: where uploads go. The user edits the file; Pictavo only writes
// the template when there is none.
namespace UploadConfig {

struct Endpoint {
    QString uploadURL;
    std::optional<QString> token; // a secret: never logged or shown
    std::optional<QString> folder;
};

struct Config {
    std::optional<Endpoint> share;
    std::optional<Endpoint> drive;
};

// The file's path. Creates its folder (mode 0700: the file holds tokens) on the way; a failure
// shows up later as an unreadable configuration.
QString configPath();

// The template written when no file exists.
QString templateText();

// Writes the template (mode 0600, atomically) unless something already exists at the path.
void ensureTemplate();

// Strict decoding: the top level must be an object; share and drive, when present and not null,
// must be objects with a string uploadURL and optional string token and folder. Anything else
// fails as a whole.
std::optional<Config> decode(const QByteArray& json);

} // namespace UploadConfig
