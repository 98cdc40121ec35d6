#include "app/ModuleRegistration.h"

#include "modules/applications/UninstallerViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    UninstallerViewModel::registerModule();
    MailPhotoViewModel::registerModule();
}
