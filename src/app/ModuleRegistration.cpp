#include "app/ModuleRegistration.h"

#include "modules/folders/FolderCleanerViewModel.h"
#include "modules/folders/ShredderViewModel.h"
#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    FolderCleanerViewModel::registerModule();
    ShredderViewModel::registerModule();
    MailPhotoViewModel::registerModule();
    AIDataViewModel::registerModule();
}
