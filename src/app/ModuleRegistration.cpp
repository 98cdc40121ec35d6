#include "app/ModuleRegistration.h"

#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settingsui/DemoData.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    DuplicateFinderViewModel::registerModule(&demoDuplicateGroups);
}
