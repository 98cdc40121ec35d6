#include "app/ModuleRegistration.h"

#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "modules/folders/FolderCleanerViewModel.h"
#include "modules/folders/ShredderViewModel.h"
#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/optimization/ExtensionsViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    DarudOrodViewModel::registerModule();
    FolderCleanerViewModel::registerModule();
    ShredderViewModel::registerModule();
    MailPhotoViewModel::registerModule();
    AIDataViewModel::registerModule();
    ExtensionsViewModel::registerModule();
}
