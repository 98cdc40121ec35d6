#include "app/ModuleRegistration.h"

#include "modules/folders/MailPhotoViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    MailPhotoViewModel::registerModule();
}
