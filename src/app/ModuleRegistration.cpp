#include "app/ModuleRegistration.h"

#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/optimization/ExtensionsViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    MailPhotoViewModel::registerModule();
    AIDataViewModel::registerModule();
    ExtensionsViewModel::registerModule();
}
