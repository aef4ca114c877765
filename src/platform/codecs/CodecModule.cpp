/*
 * Finds the codec module's exported entry table and sends VideoFile::open through it, so the
 * program itself links no codec library; a missing or mismatched module becomes a Failure carrying
 * the loader's error.
 */
#include "platform/codecs/CodecModule.h"

#include "platform/LoadableModule.h"

#include <unistd.h>

namespace CodecModule {

const Entry* entry(QString* error) {
    return LoadableModule::entry<Entry>(QStringLiteral("pictavo-codecs"), "pictavo_codec_module",
                                        error);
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
