/*
 * Reads and writes the JSON upload configuration kept in the user's home under .config/pictavo.
 * configPath gives the file's path and creates its folder if needed; ensureTemplate writes a
 * starter file only when nothing is at that path; decode turns the file's bytes into a Config.
 * Each of "share" and "drive" may be missing or null, but any present value of the wrong type
 * fails the whole decode.
 */
#include "sharing/UploadConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace UploadConfig {
namespace {

// Reserved example hosts: the user must put their own service here.
constexpr const char* kShareHost = "share.example.com";
constexpr const char* kDriveHost = "drive.example.com";

// Three outcomes: outer nullopt for a wrong type, an empty inner optional for a missing or null
// key, otherwise the string; so "token": 5 fails while "token": null gives no token.
std::optional<std::optional<QString>> optionalString(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::optional<QString>();
    }
    if (!value.isString()) {
        return std::nullopt; // present but not a string: the whole decode fails
    }
    return std::optional<QString>(value.toString());
}

// nullopt = failure; an empty inner optional = no endpoint.
std::optional<std::optional<Endpoint>> endpoint(const QJsonObject& top, const char* key) {
    const QJsonValue value = top.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::optional<Endpoint>();
    }
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue url = object.value(QLatin1String("uploadURL"));
    const auto token = optionalString(object, "token");
    const auto folder = optionalString(object, "folder");
    // uploadURL must be a string; token and folder may be absent or null but not of another type.
    if (!url.isString() || !token || !folder) {
        return std::nullopt;
    }
    return std::optional<Endpoint>(Endpoint{url.toString(), *token, *folder});
}

} // namespace

QString configPath() {
    const QString folder = QDir::homePath() + QStringLiteral("/.config/pictavo");
    // Owner-only permissions are set only when this call created the folder; an existing folder
    // keeps its own.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder + QStringLiteral("/config.json");
}

// The two host constants fill %1 and %2; both tokens start empty.
QString templateText() {
    return QStringLiteral("{\n"
                          "  \"share\": {\n"
                          "    \"uploadURL\": \"https://%1/api/upload.php\",\n"
                          "    \"token\": \"\",\n"
                          "    \"folder\": \"\"\n"
                          "  },\n"
                          "  \"drive\": {\n"
                          "    \"uploadURL\": \"https://%2/api/upload\",\n"
                          "    \"token\": \"\",\n"
                          "    \"folder\": \"Screenshots\"\n"
                          "  }\n"
                          "}")
        .arg(QLatin1String(kShareHost), QLatin1String(kDriveHost));
}

void ensureTemplate() {
    const QString path = configPath();
    // isSymLink also catches a dangling link, for which exists() is false.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        return; // never touch what the user has, even an empty or broken file
    }
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a failed write
    // leaves no partial template.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(templateText().toUtf8());
    file.commit();
}

std::optional<Config> decode(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Malformed JSON fails, and so does a top level that is an array or a scalar.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject top = document.object();
    const auto share = endpoint(top, "share");
    const auto drive = endpoint(top, "drive");
    if (!share || !drive) {
        return std::nullopt;
    }
    // An endpoint that was absent comes through as an empty optional.
    return Config{*share, *drive};
}

} // namespace UploadConfig
