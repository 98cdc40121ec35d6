#include "app/ModuleRegistration.h"

#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/optimization/ExtensionsViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settingsui/DemoData.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    MailPhotoViewModel::registerModule();
    AIDataViewModel::registerModule();
    ExtensionsViewModel::registerModule();
    DuplicateFinderViewModel::registerModule(&demoDuplicateGroups);
}
