#include "app/ModuleRegistration.h"

#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settingsui/DemoData.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    MailPhotoViewModel::registerModule();
    AIDataViewModel::registerModule();
    DuplicateFinderViewModel::registerModule(&demoDuplicateGroups);
}
