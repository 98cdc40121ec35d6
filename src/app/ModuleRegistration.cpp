#include "app/ModuleRegistration.h"

#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settingsui/DemoData.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    MailPhotoViewModel::registerModule();
    DuplicateFinderViewModel::registerModule(&demoDuplicateGroups);
}
