#include "platform/codecs/CodecModule.h"

#include "platform/LoadableModule.h"

#include <cstring>
#include <unistd.h>

namespace CodecModule {

const Entry* entry(QString* error) {
    using EntryFunction = const Entry* (*)();
    const auto function = reinterpret_cast<EntryFunction>(
        LoadableModule::resolve(QStringLiteral("pictavo-codecs"), "pictavo_codec_module", error));
    if (function == nullptr) {
        return nullptr;
    }
    const Entry* found = function();
    if (std::strcmp(found->version, PICTAVO_VERSION) != 0) {
        if (error != nullptr) {
            *error = QStringLiteral("Pictavo's module libpictavo-codecs.so is of version %1, "
                                    "Pictavo of %2; reinstall Pictavo.")
                         .arg(QString::fromUtf8(found->version), QStringLiteral(PICTAVO_VERSION));
        }
        return nullptr;
    }
    return found;
}

} // namespace CodecModule

std::variant<std::unique_ptr<VideoFile>, VideoFile::Failure>
VideoFile::open(int fd, const Settings& settings) {
    QString error;
    if (const CodecModule::Entry* module = CodecModule::entry(&error)) {
        return module->openVideoFile(fd, settings);
    }
    ::close(fd); // owned from here on, whatever happens
    return Failure{error};
}
