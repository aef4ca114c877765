// What the module "pictavo-codecs" offers the program.
#include "platform/codecs/CodecModule.h"

extern "C" Q_DECL_EXPORT const CodecModule::Entry* pictavo_codec_module() {
    static const CodecModule::Entry entry{PICTAVO_VERSION, &CodecModule::openVideoFile,
                                          &CodecModule::loadHeif};
    return &entry;
}
