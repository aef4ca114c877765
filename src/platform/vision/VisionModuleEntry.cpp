// What the module "pictavo-vision" offers the program.
#include "platform/vision/VisionModule.h"

extern "C" Q_DECL_EXPORT const VisionModule::Entry* pictavo_vision_module() {
    static const VisionModule::Entry entry{PICTAVO_VERSION, &VisionModule::loadTextEngine,
                                           &VisionModule::scanCodes};
    return &entry;
}
