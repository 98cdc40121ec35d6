#include "app/ModuleRegistration.h"

#include "modules/folders/FolderCleanerViewModel.h"
#include "modules/folders/ShredderViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    FolderCleanerViewModel::registerModule();
    ShredderViewModel::registerModule();
}
